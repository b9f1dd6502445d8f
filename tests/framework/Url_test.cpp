// Opening URLs: where nothing handles a scheme (the offscreen platform has no desktop opener) the answer is
// failure; a handler registered for the scheme receives the URL as one encoded string, whatever shell
// characters it holds; handlers nest and are given back; an address without scheme is a web address or a
// file; empty and malformed URLs open nothing.
#include "framework/Url.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

class UrlTest : public ::testing::Test {
protected:
    ~UrlTest() override {
        SetUrlHandlerForTests("kxtest", nullptr);
        SetUrlHandlerForTests("kxother", nullptr);
    }
    std::vector<std::string> received;
    UrlHandler Recorder(const std::string& tag) {
        return [this, tag](const std::string& url) { received.push_back(tag + " " + url); };
    }
};

TEST_F(UrlTest, NothingHandlesASchemeOnThisPlatformUntilAHandlerIsRegistered) {
    EXPECT_FALSE(OpenUrl("kxtest://host/page"));
    EXPECT_FALSE(OpenUrl("http://example.invalid/"));
    EXPECT_EQ(SetUrlHandlerForTests("kxtest", Recorder("a")), nullptr);
    EXPECT_TRUE(OpenUrl("kxtest://host/page?q=1#top"));
    // The scheme is matched without regard to case; other schemes stay unhandled.
    EXPECT_TRUE(OpenUrl("KXTEST://host/other"));
    EXPECT_FALSE(OpenUrl("kxother://host/page"));
    EXPECT_EQ(received, (std::vector<std::string>{"a kxtest://host/page?q=1#top", "a kxtest://host/other"}));
    // Removed, the scheme is unhandled again.
    EXPECT_NE(SetUrlHandlerForTests("KXTEST", nullptr), nullptr);
    EXPECT_FALSE(OpenUrl("kxtest://host/page"));
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(UrlTest, TheUrlArrivesAsOneEncodedStringWithItsShellCharacters) {
    SetUrlHandlerForTests("kxtest", Recorder("a"));
    EXPECT_TRUE(OpenUrl("kxtest://host/a b;$(touch x)&y=`z`|w'\"q"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "a kxtest://host/a%20b;$(touch%20x)&y=%60z%60%7Cw'%22q");
    // Code page 1252 text is sent as UTF-8, percent-encoded.
    received.clear();
    EXPECT_TRUE(OpenUrl("kxtest://host/caf\xE9"));
    EXPECT_EQ(received, (std::vector<std::string>{"a kxtest://host/caf%C3%A9"}));
}

TEST_F(UrlTest, HandlersNestAndAreGivenBackAndMayRemoveThemselves) {
    SetUrlHandlerForTests("kxtest", Recorder("outer"));
    SetUrlHandlerForTests("kxother", Recorder("other"));
    UrlHandler outer = SetUrlHandlerForTests("kxtest", Recorder("inner"));
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(OpenUrl("kxtest:x"));
    SetUrlHandlerForTests("kxtest", std::move(outer));
    EXPECT_TRUE(OpenUrl("kxtest:y"));
    EXPECT_TRUE(OpenUrl("kxother:z"));
    EXPECT_EQ(received, (std::vector<std::string>{"inner kxtest:x", "outer kxtest:y", "other kxother:z"}));
    // A handler that takes itself away while it runs (the last one left) is safe.
    SetUrlHandlerForTests("kxother", nullptr);
    SetUrlHandlerForTests("kxtest", [this](const std::string& url) {
        SetUrlHandlerForTests("kxtest", nullptr);
        received.push_back("once " + url);
    });
    EXPECT_TRUE(OpenUrl("kxtest:1"));
    EXPECT_FALSE(OpenUrl("kxtest:2"));
    EXPECT_EQ(received.back(), "once kxtest:1");
}

TEST_F(UrlTest, AnAddressWithoutSchemeIsAWebAddressOrAFile) {
    SetUrlHandlerForTests("http", Recorder("web"));
    SetUrlHandlerForTests("file", Recorder("file"));
    EXPECT_TRUE(OpenUrl("www.example.invalid/page"));
    EXPECT_TRUE(OpenUrl("/tmp/readings report.pdf"));
    EXPECT_EQ(received, (std::vector<std::string>{"web http://www.example.invalid/page",
                                                  "file file:///tmp/readings%20report.pdf"}));
    SetUrlHandlerForTests("http", nullptr);
    SetUrlHandlerForTests("file", nullptr);
}

TEST_F(UrlTest, EmptyAndMalformedUrlsOpenNothing) {
    int calls = 0;
    SetUrlHandlerForTests("kxtest", [&](const std::string&) { ++calls; });
    for (const std::string url : {"", "   ", "kxtest://[bad", "kxtest://host:99999999/"}) {
        EXPECT_FALSE(OpenUrl(url)) << url;
    }
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace kx::fw
