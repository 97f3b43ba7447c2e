#pragma once
// The opener: decides how a request is opened (directly, with the object's
// default application, with an application of the user's choice, or in a
// file-manager window), secures access to every location it opens, resolves
// URL templates, and reports each failure in the log and, for a bad URL or
// something that cannot be reached, in an alert. Every request is
// independent; nothing is remembered between them.
//
// One instance, made on first use; every operation is called on the main
// thread. Opening a path (and a file link) looks at the disk first: whether
// it is there, its kind, its default application, the access to it. A slow
// disk or a hung network volume would hold the window for as long, so those
// looks are made on the worker pool, and the opening goes on from their
// answers on the main queue. Openings pending at once are independent, except
// those of one batch, which go on in the order they were asked for. An opener
// that is gone by then (the program quitting) opens nothing more.
// The workspace's completions only log and end the accesses held for them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Workspace.h"
#include "platform/foundation/URL.h"

namespace frelt {

class OpenObject : public std::enable_shared_from_this<OpenObject> {
    struct Private {};

public:
    // The objects handed along (file names or URL strings).
    using Objects = std::optional<std::vector<std::string>>;

    static std::shared_ptr<OpenObject> shared();
    explicit OpenObject(Private);

    // The workspace taken when the opener was made.
    const std::shared_ptr<platform::Workspace> workspace;

    // After an access request, opens a new file-manager window at the folder.
    void revealInFileViewer(const platform::URL& folder);
    // Opens a file, folder or application with access secured until the
    // desktop reports back; with objects, opens those files (the reachable
    // ones) with the application at the URL.
    void openFileURL(const platform::URL& url, const Objects& objects = std::nullopt);
    // Opens the document (or folder) with the given application.
    void openFilesWithApplication(const platform::URL& document, const platform::URL& application);
    // Opens a URL text, a template's placeholders resolved first. An empty
    // text does nothing; a text that is no valid URL (before or after
    // resolving) shows an alert; a cancelled question opens nothing.
    void openURLString(const std::string& urlString, const Objects& objects = std::nullopt);
    // Opens a file, folder or application by path, sorted by its kind; an
    // empty path does nothing. A file, folder or application that cannot be
    // reached (here or in the steps below) is said in an alert. Returns at
    // once: the disk is looked at on the worker pool (the volume woken
    // first), and the opening follows on the main queue.
    void openPath(const std::string& path, const Objects& objects = std::nullopt);

    // The two steps of openPath, each made at once.
    void openFileOrApplication(const platform::URL& url, const Objects& objects);
    void openFolder(const platform::URL& folder);

    // The configuration of every opening: no new instance, activates, not
    // for printing, prompts the user if needed.
    static platform::WorkspaceOpenConfiguration openConfiguration();

    // Opening several entries at once (all of a tag's): between beginBatch
    // and endBatch what cannot be opened (entries that cannot be reached,
    // applications that fail to start, links nothing handles) is gathered,
    // and said in one alert once the last of the batch's openings has
    // reported back, rather than in one alert each, one after the other.
    // Batches begun inside one join it. Main thread.
    void beginBatch();
    void endBatch();
    // How many failures the alert names before "and N more".
    static constexpr std::size_t listedFailures = 5;

    struct Batch;
    struct Opening;

private:
    // The steps, for one opening: with its batch and the disk's answers, and
    // only asking (on a worker) or asking and acting (on the main thread).
    void openPath(Opening& opening, const std::string& path, const Objects& objects);
    void openFileOrApplication(Opening& opening, const platform::URL& url, const Objects& objects);
    void openFolder(Opening& opening, const platform::URL& folder);
    void revealInFileViewer(Opening& opening, const platform::URL& folder);
    void openFileURL(Opening& opening, const platform::URL& url, const Objects& objects);
    void openFilesWithApplication(Opening& opening, const platform::URL& document, const platform::URL& application);
    void openURLString(Opening& opening, const std::string& urlString, const Objects& objects);
    // Whether the URL leads somewhere; if not, said in an alert (or kept for
    // the batch's), naming it as `shown` (the path the entry holds) when given.
    bool reachableOrSaid(Opening& opening, const platform::URL& url, const std::string& shown = {});
    // Runs `steps` once on the worker pool, only asking the disk (after
    // `beforeAsking`), then on the main queue with those answers, acting;
    // within a batch in its turn.
    void openLater(const std::shared_ptr<Batch>& batch, std::function<void(OpenObject&, Opening&)> steps,
                   std::function<void()> beforeAsking = nullptr);
    // The asking run of `opening` on the worker pool, then its acting run
    // on the main queue, handed to `inTurn` (which runs it in the batch's
    // turn).
    using Turn = std::function<void(std::function<void()> act)>;
    void askThenAct(const std::shared_ptr<Opening>& opening, Turn inTurn,
                    std::function<void(OpenObject&, Opening&)> steps, std::function<void()> beforeAsking);
    // After a location was chosen in the permission panel: the grant kept
    // and the opening run again, both asking first, ahead of the openings of
    // the batch that waited behind it.
    void openAgainWithGrant(const Opening& waiting, const std::function<void(OpenObject&, Opening&)>& steps);
    // `act` at once, or, in a batch with openings still waiting for the
    // disk, after them.
    void inTurn(std::function<void(OpenObject&, Opening&)> act);
    // An opening that asks and acts at once, in the current batch.
    Opening atOnce();
    int batchDepth_ = 0;
    std::shared_ptr<Batch> batch_;
};

}  // namespace frelt
