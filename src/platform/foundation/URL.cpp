/*
 * Parses URL text into encoded components, resolves references against a base, and derives new
 * URLs from existing ones. Text goes through parseReference(), which checks the characters first
 * and then cuts off scheme, fragment, query and authority in that order, leaving the path.
 * Components are stored still percent-encoded; host(), path() and lastPathComponent() decode on
 * the way out. string_ is what equality and isEmpty() look at, so a method that changes a
 * component of a copy has to call rebuild() before returning it. Text typed by a person first
 * passes through encodedUserString(), which turns non-ASCII characters into a form the parser
 * accepts.
 */
#include "platform/foundation/URL.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <filesystem>

#include "platform/foundation/Text.h"

namespace platform {

namespace {

// Plain ranges rather than <cctype>: the result does not depend on the locale, and a negative char
// (a byte of 0x80 or above) is simply no match instead of undefined behaviour.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Unreserved, reserved (gen-delims and sub-delims) and "%": everything a URL
// may hold literally.
bool isURLCharacter(char c) {
    if (isAlpha(c) || isDigit(c)) return true;
    switch (c) {
        case '-': case '.': case '_': case '~':
        case ':': case '/': case '?': case '#': case '[': case ']': case '@':
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        case '%':
            return true;
        default:
            return false;
    }
}

bool hasValidCharacters(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!isURLCharacter(s[i])) return false;
        // A "%" needs two hexadecimal digits after it, so "%4" at the end of the text or "%zz"
        // makes the whole text invalid.
        if (s[i] == '%' && (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2]))) return false;
    }
    return true;
}

// Decodes "%XX" sequences into octets whatever they form: file paths on
// Linux are bytes. Malformed sequences stay as they are.
std::string decodeBytes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
            // Both digits have been checked, so std::stoi cannot throw here. The decoded octet is
            // not looked at again: "%2541" gives "%41", not "A".
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct Reference {
    std::string scheme;  // empty for a relative reference
    bool hasAuthority = false;
    std::string userInfo;
    std::string host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Splits a text into its pieces, or gives nullopt if it breaks the syntax. A missing scheme is no
// error here; the callers decide whether a relative reference will do. An empty text therefore
// parses, with every piece empty.
std::optional<Reference> parseReference(std::string_view s) {
    if (!hasValidCharacters(s)) return std::nullopt;
    Reference r;
    // A scheme is the text before the first ":" if no "/", "?" or "#" comes first.
    const std::size_t stop = s.find_first_of(":/?#");
    // In "a/b:c" the "/" comes first, so the ":" belongs to the path and there is no scheme. A
    // text such as ":x" or "1a:x" is rejected.
    if (stop != std::string_view::npos && s[stop] == ':') {
        const std::string_view scheme = s.substr(0, stop);
        if (scheme.empty() || !isAlpha(scheme[0])) return std::nullopt;
        for (char c : scheme)
            if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        r.scheme = std::string(scheme);
        s.remove_prefix(stop + 1);
    }
    // The fragment has to go before the query, because it may itself hold a "?": "p#a?b" has the
    // fragment "a?b" and no query.
    if (const std::size_t hash = s.find('#'); hash != std::string_view::npos) {
        std::string_view fragment = s.substr(hash + 1);
        if (fragment.find_first_of("#[]") != std::string_view::npos) return std::nullopt;
        r.fragment = std::string(fragment);
        s = s.substr(0, hash);
    }
    if (const std::size_t q = s.find('?'); q != std::string_view::npos) {
        std::string_view query = s.substr(q + 1);
        if (query.find_first_of("[]") != std::string_view::npos) return std::nullopt;
        r.query = std::string(query);
        s = s.substr(0, q);
    }
    if (s.substr(0, 2) == "//") {
        r.hasAuthority = true;
        s.remove_prefix(2);
        // Query and fragment are gone by now, so only a "/" can end the authority. The slash stays
        // with the path: "//h/x" gives the host "h" and the path "/x", and "//h" an empty path.
        const std::size_t slash = s.find('/');
        std::string_view authority = s.substr(0, slash);
        s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            r.userInfo = std::string(authority.substr(0, at));
            // The split is at the last "@", so an "@" left over in the user info means there were
            // two, which is rejected.
            if (r.userInfo.find_first_of("[]@") != std::string::npos) return std::nullopt;
            authority.remove_prefix(at + 1);
        }
        std::string_view hostPart = authority;
        std::string_view portPart;
        bool hasPort = false;
        // A bracketed host holds colons of its own, so the port is looked for only behind the "]".
        // The brackets stay part of the host: "[::1]:80" gives "[::1]" and 80.
        if (!authority.empty() && authority[0] == '[') {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            hostPart = authority.substr(0, close + 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                hasPort = true;
                portPart = after.substr(1);
            }
            if (hostPart.substr(1, hostPart.size() - 2).find_first_of("[]") != std::string_view::npos)
                return std::nullopt;
        } else {
            if (authority.find_first_of("[]") != std::string_view::npos) return std::nullopt;
            if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
                hostPart = authority.substr(0, colon);
                hasPort = true;
                portPart = authority.substr(colon + 1);
            }
        }
        // A ":" with nothing after it is accepted and counts as no port.
        if (hasPort && !portPart.empty()) {
            // At most five digits keeps the sum at 99999 or less, so the int cannot overflow
            // before the range check below.
            if (portPart.size() > 5) return std::nullopt;
            int port = 0;
            for (char c : portPart) {
                if (!isDigit(c)) return std::nullopt;
                port = port * 10 + (c - '0');
            }
            if (port > 65535) return std::nullopt;
            r.port = port;
        }
        r.host = std::string(hostPart);
    }
    // Brackets pass the character check but are allowed only around a host, so one in the path
    // makes the text invalid.
    if (s.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    r.path = std::string(s);
    return r;
}

// Resolves "." and ".." segments (RFC 3986, 5.2.4).
std::string removeDotSegments(std::string_view in) {
    // Moves segments from `in` to `out`, each with its leading "/", so that ".." can drop the last
    // one by cutting `out` at its last slash. For "/a/b/../c", `out` grows to "/a/b", shrinks to
    // "/a" and ends as "/a/c". A final "/." or "/.." leaves a trailing "/": "/a/.." gives "/".
    std::string out;
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") in.remove_prefix(3);
        else if (in.substr(0, 2) == "./") in.remove_prefix(2);
        else if (in.substr(0, 3) == "/./") in.remove_prefix(2);
        else if (in == "/.") in = "/";
        else if (in.substr(0, 4) == "/../" || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            const std::size_t last = out.rfind('/');
            // With nothing left to drop, `out` stays empty, so ".." cannot climb above the root:
            // "/../x" gives "/x".
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // The search starts at 1 to skip the slash that begins this segment.
            const std::size_t next = in.find('/', 1);
            const std::size_t n = next == std::string_view::npos ? in.size() : next;
            out.append(in.substr(0, n));
            in.remove_prefix(n);
        }
    }
    return out;
}

// Where the last component of an encoded path starts and ends (without a
// trailing "/").
std::pair<std::size_t, std::size_t> lastComponentRange(const std::string& path) {
    // For "/a/b/" the end moves from 5 to 4 and the range is {3, 4}, the "b". For "/" the range is
    // empty, {1, 1}, so callers deal with the root themselves.
    std::size_t end = path.size();
    if (end > 1 && path[end - 1] == '/') --end;
    const std::size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return {start, end};
}

}  // namespace

// Writes string_ anew from the components. Call it after the last change to them; until then
// string() and comparisons still show the old text.
void URL::rebuild() {
    std::string s = scheme_ + ":";
    if (hasAuthority_) {
        s += "//";
        if (!userInfo_.empty()) s += userInfo_ + "@";
        s += host_;
        if (port_) s += ":" + std::to_string(*port_);
    }
    s += path_;
    if (query_) s += "?" + *query_;
    if (fragment_) s += "#" + *fragment_;
    string_ = std::move(s);
}

std::optional<URL> URL::fromString(std::string_view string) {
    auto r = parseReference(string);
    if (!r || r->scheme.empty()) return std::nullopt;
    URL url;
    url.scheme_ = std::move(r->scheme);
    url.hasAuthority_ = r->hasAuthority;
    url.userInfo_ = std::move(r->userInfo);
    url.host_ = std::move(r->host);
    url.port_ = r->port;
    url.path_ = std::move(r->path);
    url.query_ = std::move(r->query);
    url.fragment_ = std::move(r->fragment);
    // The text is kept exactly as given rather than rebuilt, so details the components do not
    // record, such as the ":" of an empty port, survive until something calls rebuild().
    url.string_ = std::string(string);
    return url;
}

std::optional<std::string> URL::encodedUserString(std::string_view string) {
    const auto nonASCII = [](std::string_view text) {
        return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    std::string text(string);
    // ASCII text goes back untouched even if it is no URL; fromString() judges that.
    if (!nonASCII(text)) return text;
    // The host of "scheme://user@host:port/...": a name, which has an ASCII
    // form of its own rather than escapes.
    if (const auto colon = text.find(':'); colon != std::string::npos && text.compare(colon, 3, "://") == 0) {
        const std::size_t begin = colon + 3;
        const std::size_t end = std::min(text.find_first_of("/?#", begin), text.size());
        std::size_t hostBegin = begin;
        // Takes the last "@" before the end of the authority, as parseReference() does. One found
        // before `begin` is not part of the authority.
        if (const auto at = text.rfind('@', end - 1); at != std::string::npos && at >= begin) hostBegin = at + 1;
        std::size_t hostEnd = end;
        if (hostBegin < end && text[hostBegin] != '[')
            if (const auto port = text.find(':', hostBegin); port < end) hostEnd = port;
        const std::string host = text.substr(hostBegin, hostEnd - hostBegin);
        if (nonASCII(host)) {
            UErrorCode status = U_ZERO_ERROR;
            // Nontransitional processing keeps letters such as "ß" as they are instead of mapping
            // them to "ss", which would name a different host.
            UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI, &status);
            if (U_FAILURE(status)) return std::nullopt;
            UIDNAInfo info = UIDNA_INFO_INITIALIZER;
            std::string ascii(256, '\0');
            const int32_t length = uidna_nameToASCII_UTF8(idna, host.data(), static_cast<int32_t>(host.size()),
                                                          ascii.data(), static_cast<int32_t>(ascii.size()), &info, &status);
            uidna_close(idna);
            // `status` reports a failed call, including a result too long for the buffer, while
            // info.errors reports a name that breaks the IDNA rules. Either one means no URL.
            if (U_FAILURE(status) || info.errors != 0 || length <= 0) return std::nullopt;
            ascii.resize(static_cast<std::size_t>(length));
            text.replace(hostBegin, hostEnd - hostBegin, ascii);
        }
    }
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() + text.size() / 2);
    // Escapes byte by byte, so "é" (C3 A9 in UTF-8) becomes "%C3%A9". ASCII bytes pass unchanged,
    // which keeps existing "%XX" escapes from being escaped twice; a space also stays, and
    // fromString() then rejects it.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            encoded += c;
            continue;
        }
        encoded += '%';
        encoded += hex[byte >> 4];
        encoded += hex[byte & 0xF];
    }
    return encoded;
}

std::optional<URL> URL::fromUserString(std::string_view string) {
    const auto encoded = encodedUserString(string);
    return encoded ? fromString(*encoded) : std::nullopt;
}

std::optional<URL> URL::fromString(std::string_view string, const URL& base) {
    auto r = parseReference(string);
    if (!r) return std::nullopt;
    // A reference with a scheme of its own ignores the base and keeps its text as written, with
    // any dot segments.
    if (!r->scheme.empty()) return fromString(string);
    if (base.isEmpty()) return std::nullopt;
    URL t;
    t.scheme_ = base.scheme_;
    if (r->hasAuthority) {
        t.hasAuthority_ = true;
        t.userInfo_ = r->userInfo;
        t.host_ = r->host;
        t.port_ = r->port;
        t.path_ = removeDotSegments(r->path);
        t.query_ = r->query;
    } else {
        t.hasAuthority_ = base.hasAuthority_;
        t.userInfo_ = base.userInfo_;
        t.host_ = base.host_;
        t.port_ = base.port_;
        // A reference without a path, such as "?q", "#f" or an empty text, stays on the base's
        // path. The base's query is kept only if the reference brings none; its fragment is never
        // carried over.
        if (r->path.empty()) {
            t.path_ = base.path_;
            t.query_ = r->query ? r->query : base.query_;
        } else {
            if (r->path[0] == '/') {
                t.path_ = removeDotSegments(r->path);
            } else {
                // A relative path replaces what follows the last "/" of the base path: "../a"
                // against "/x/y/z" merges to "/x/y/../a" and resolves to "/x/a".
                std::string merged;
                if (base.hasAuthority_ && base.path_.empty()) merged = "/" + r->path;
                else if (const auto slash = base.path_.rfind('/'); slash != std::string::npos)
                    merged = base.path_.substr(0, slash + 1) + r->path;
                else merged = r->path;
                t.path_ = removeDotSegments(merged);
            }
            t.query_ = r->query;
        }
    }
    t.fragment_ = r->fragment;
    t.rebuild();
    return t;
}

URL URL::fileURL(const std::string& path, bool isDirectory) {
    namespace fs = std::filesystem;
    // Only a relative path is made absolute and normalised; an absolute one keeps its "." and ".."
    // segments, which standardized() can resolve.
    std::string p = path;
    if (p.empty() || p[0] != '/') {
        std::error_code ec;
        fs::path absolute = fs::absolute(p.empty() ? fs::path(".") : fs::path(p), ec);
        p = ec ? "/" + p : absolute.lexically_normal().string();
    }
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (isDirectory && p.back() != '/') p += '/';
    URL url;
    url.scheme_ = "file";
    url.hasAuthority_ = true;
    url.path_ = text::percentEncoded(p, text::CharacterSet::urlPathAllowed());
    url.rebuild();
    return url;
}

bool URL::isFileURL() const { return text::lowercased(scheme_) == "file"; }

std::string URL::host() const { return decodeBytes(host_); }

std::string URL::displayHost() const {
    std::string host = this->host();
    if (host.find("xn--") == std::string::npos && host.find("XN--") == std::string::npos) return host;
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_CHECK_BIDI, &status);
    if (U_FAILURE(status)) return host;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    std::string unicode(host.size() * 4 + 16, '\0');
    const int32_t length = uidna_nameToUnicodeUTF8(idna, host.data(), static_cast<int32_t>(host.size()),
                                                   unicode.data(), static_cast<int32_t>(unicode.size()), &info, &status);
    uidna_close(idna);
    // A name that is not valid IDNA is shown as it stands.
    if (U_FAILURE(status) || info.errors != 0 || length <= 0) return host;
    unicode.resize(static_cast<std::size_t>(length));
    return unicode;
}

std::string URL::path() const {
    std::string p = decodeBytes(path_);
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Judges by the text alone and never looks at the disk.
bool URL::hasDirectoryPath() const { return !path_.empty() && path_.back() == '/'; }

std::string URL::lastPathComponent() const {
    if (path_.empty()) return {};
    if (path_ == "/") return "/";
    // The component is cut out before decoding, so an encoded slash does not split a name:
    // "/a%2Fb" gives "a/b".
    const auto [start, end] = lastComponentRange(path_);
    return decodeBytes(std::string_view(path_).substr(start, end - start));
}

std::string URL::pathExtension() const {
    const std::string name = lastPathComponent();
    const std::size_t dot = name.rfind('.');
    // No extension for a name without a dot, for one whose only dot comes first (".profile"), or
    // for one that ends in a dot ("a."). "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size() || name == "/") return {};
    return name.substr(dot + 1);
}

URL URL::deletingLastPathComponent() const {
    if (isEmpty() || path_.empty() || path_ == "/") return *this;
    URL out = *this;
    const auto [start, end] = lastComponentRange(path_);
    (void)end;
    // The slash before the removed component stays, so "/a/b" and "/a/b/" both give "/a/", a
    // directory path. Query and fragment are kept.
    out.path_ = path_.substr(0, start);
    out.rebuild();
    return out;
}

// Leading slashes of the component are dropped, so joining never doubles the separator. An empty
// component adds nothing except the trailing "/" if `isDirectory` is set. Dot segments in the
// component are not resolved.
URL URL::appendingPathComponent(std::string_view component, bool isDirectory) const {
    if (isEmpty()) return *this;
    std::string encoded = text::percentEncoded(component, text::CharacterSet::urlPathAllowed());
    while (!encoded.empty() && encoded.front() == '/') encoded.erase(0, 1);
    URL out = *this;
    if (!encoded.empty()) {
        if (out.path_.empty()) out.path_ = hasAuthority_ ? "/" : "";
        else if (out.path_.back() != '/') out.path_ += '/';
        out.path_ += encoded;
    }
    if (isDirectory && (out.path_.empty() || out.path_.back() != '/')) out.path_ += '/';
    out.rebuild();
    return out;
}

URL URL::deletingPathExtension() const {
    if (pathExtension().empty()) return *this;
    URL out = *this;
    const auto [start, end] = lastComponentRange(path_);
    const std::size_t dot = path_.rfind('.', end - 1);
    // pathExtension() works on the decoded name, but this search is in the encoded path. If the
    // name's dot is written "%2E", the search may find none, or one in an earlier folder; the URL
    // is then returned unchanged.
    if (dot == std::string::npos || dot <= start) return *this;
    // Erases only up to `end`, so a trailing slash survives: "/a/b.app/" becomes "/a/b/".
    out.path_.erase(dot, end - dot);
    out.rebuild();
    return out;
}

URL URL::appendingPathExtension(std::string_view extension) const {
    if (isEmpty() || extension.empty() || path_.empty() || path_ == "/") return *this;
    URL out = *this;
    const auto [start, end] = lastComponentRange(path_);
    (void)start;
    // Inserted at the end of the name, ahead of a trailing slash: "/a/b/" with "app" gives
    // "/a/b.app/". Taking "/" out of the allowed set has a slash in the extension escaped, so it
    // cannot start a new component.
    out.path_.insert(end, "." + text::percentEncoded(extension, text::CharacterSet::urlPathAllowed().removing("/")));
    out.rebuild();
    return out;
}

URL URL::standardized() const {
    if (isEmpty()) return *this;
    URL out = *this;
    out.path_ = removeDotSegments(path_);
    // With nothing to resolve, the original is returned without a rebuild, so its text stays
    // exactly as it was parsed.
    if (out.path_ == path_) return *this;
    out.rebuild();
    return out;
}

}  // namespace platform
