#pragma once

#include <functional>
#include <string>

// Opening a URL with the desktop's default handler for its scheme (the web browser for "http", the mail
// program for "mailto", the file's viewer for "file"). The URL goes to the desktop's opener as one argument,
// never through a shell command line.
namespace kx::fw {

// Hands Url to the desktop's default handler. Without a scheme, a web address ("www.example.com") is taken
// for http and a path for the file there ("file:"). True when something took it: a handler registered for
// its scheme ran, or the desktop's opener was started; false for an empty or malformed URL and where nothing
// handles the scheme (the offscreen platform handles none).
bool OpenUrl(const std::string& url);

// A handler for a URL scheme inside the program: it receives the URL in its encoded form, as the desktop's
// opener would.
using UrlHandler = std::function<void(const std::string& url)>;

// For tests: URLs of Scheme (case-insensitive) go to Handler instead of the desktop, also where the
// platform has no opener; a null handler gives the scheme back to the desktop. Returns the handler the
// scheme had (null when none), for the caller to put back.
UrlHandler SetUrlHandlerForTests(const std::string& scheme, UrlHandler handler);

} // namespace kx::fw
