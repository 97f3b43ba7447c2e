#pragma once
// Every look at a path on disk that may be slow (a hung network volume, a
// disk waking up) tells this hook first, on the thread that looks: the
// program's own file questions and the desktop's (a desktop entry read to
// start an application, a document's content type). So a test can make a
// disk slow, or see which thread would wait for it. None outside tests.

#include <functional>
#include <string>

namespace platform::disklook {

using Hook = std::function<void(const std::string& path)>;
void setHookForTesting(Hook hook);
void willLook(const std::string& path);

}  // namespace platform::disklook
