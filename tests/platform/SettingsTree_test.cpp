/*
 * Checks a tree of settings, keys that hold named text, number or binary values, from two sides:
 * edits and lookups in memory, and the text that Serialize writes and Parse reads back. The tests
 * fill a tree with SetValue, then ask it through FindValue, HasKey and the name lists, or send it
 * through its text and compare. Parse answers an optional and explains a refusal in the problem
 * string, so both are looked at. Each test builds its own trees and shares no state with the
 * others.
 */
#include "platform/SettingsTree.h"

#include <gtest/gtest.h>

namespace {

using kx::platform::SettingsTree;
using kx::platform::SettingsValue;

std::vector<uint8_t> AllBytes() {
    std::vector<uint8_t> bytes;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<uint8_t>(i));
    }
    return bytes;
}

std::string ControlAndHighText() {
    std::string text;
    // Starts at 1, so the text holds the 255 non-zero bytes, among them line breaks, the percent
    // sign and bytes that are not valid UTF-8 in this order.
    for (int i = 1; i < 256; ++i) {
        text += static_cast<char>(i);
    }
    return text;
}

TEST(SettingsTree, AwkwardNamesAndValuesSurviveTheStoredForm) {
    SettingsTree tree;
    ASSERT_TRUE(tree.SetValue("Software\\Kelvra VMQ\\Options", "LogCycleCatalogue", std::string("/data/a b%.dat")));
    ASSERT_TRUE(tree.SetValue("Software\\Kelvra VMQ\\Options", "TempScale", uint32_t{2}));
    ASSERT_TRUE(tree.SetValue("Software\\Kelvra VMQ\\Options", "", std::string("default value")));
    // The key name holds the brackets that mark a key line, the value name the equals sign and
    // line break that delimit a value line. Written unescaped, they would cut the line in the
    // wrong place.
    ASSERT_TRUE(tree.SetValue("A]b[ %\x01", "name = with\nnewline", std::string("  spaces kept  ")));
    ASSERT_TRUE(tree.SetValue("Binary", "All", AllBytes()));
    ASSERT_TRUE(tree.SetValue("Binary", "None", std::vector<uint8_t>()));
    ASSERT_TRUE(tree.SetValue("Numbers", "Max", uint32_t{0xFFFFFFFF}));
    ASSERT_TRUE(tree.SetValue("Numbers", "Zero", uint32_t{0}));
    ASSERT_TRUE(tree.SetValue("Text", "Every byte", ControlAndHighText()));
    ASSERT_TRUE(tree.SetValue("Text", "Empty", std::string()));

    const std::string stored = tree.Serialize();
    // Each value is one line that a person can read.
    EXPECT_NE(stored.find("\ntext LogCycleCatalogue=/data/a b%25.dat\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\nnumber TempScale=2\n"), std::string::npos);
    // The equals sign of the name becomes %3D, so the first plain one on the line ends the name.
    // Spaces stay as they are, even at both ends of the value.
    EXPECT_NE(stored.find("\ntext name %3D with%0Anewline=  spaces kept  \n"), std::string::npos);
    EXPECT_NE(stored.find("\nbinary All=000102"), std::string::npos);

    std::string problem;
    const auto parsed = SettingsTree::Parse(stored, problem);
    ASSERT_TRUE(parsed.has_value()) << problem;
    EXPECT_TRUE(*parsed == tree);
    // Writing the parsed tree again must give the same text, byte for byte, so order and spelling
    // survive the round trip too.
    EXPECT_EQ(parsed->Serialize(), stored);
}

TEST(SettingsTree, KeysAndNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    SettingsTree tree;
    tree.SetValue("Software\\Vendor\\Options", "TempScale", uint32_t{1});
    // Finds the value written above in spite of the other case: 1 is replaced by 8, and no second
    // key or name appears.
    tree.SetValue("SOFTWARE\\vendor\\OPTIONS", "tempscale", uint32_t{8});
    tree.SetValue("Software\\Vendor\\WINNT\\Model (1)\\Serial", "RetryCount", uint32_t{6});
    tree.SetValue("Software\\Vendor\\WINNT\\Model (10)\\Serial", "RetryCount", uint32_t{4});

    ASSERT_NE(tree.FindValue("software\\VENDOR\\options", "TEMPSCALE"), nullptr);
    EXPECT_EQ(std::get<uint32_t>(*tree.FindValue("software\\VENDOR\\options", "TEMPSCALE")), 8u);
    EXPECT_EQ(tree.ValueNames("Software\\Vendor\\Options"), std::vector<std::string>{"TempScale"});
    // Only direct sub-keys are listed. WINNT holds no value of its own and still counts, because
    // keys below it do.
    EXPECT_EQ(tree.SubKeyNames("software\\vendor"), (std::vector<std::string>{"Options", "WINNT"}));
    EXPECT_EQ(tree.SubKeyNames("Software\\Vendor\\WINNT"), (std::vector<std::string>{"Model (1)", "Model (10)"}));

    // A key that holds only sub-keys exists; a name that merely starts the same does not.
    EXPECT_TRUE(tree.HasKey("Software\\Vendor"));
    // FindKey answers null for a key without values of its own, so HasKey is the one to ask
    // whether a path exists.
    EXPECT_EQ(tree.FindKey("Software\\Vendor"), nullptr);
    EXPECT_FALSE(tree.HasKey("Software\\Vend"));
}

TEST(SettingsTree, DeletingRemovesKeysWithTheirSubKeys) {
    SettingsTree tree;
    tree.SetValue("A", "x", uint32_t{1});
    tree.SetValue("A\\B", "y", uint32_t{2});
    tree.SetValue("A\\B\\C", "z", uint32_t{3});
    // AB stands beside A, not below it, and must outlive the deletion.
    tree.SetValue("AB", "w", uint32_t{4});

    EXPECT_TRUE(tree.DeleteKey("a\\b"));
    EXPECT_FALSE(tree.HasKey("A\\B"));
    EXPECT_FALSE(tree.HasKey("A\\B\\C"));
    EXPECT_NE(tree.FindValue("A", "x"), nullptr);
    EXPECT_NE(tree.FindValue("AB", "w"), nullptr);
    // A second deletion finds nothing and says so.
    EXPECT_FALSE(tree.DeleteKey("A\\B"));

    // The last value of a key takes the key with it.
    EXPECT_TRUE(tree.DeleteValue("AB", "W"));
    EXPECT_FALSE(tree.HasKey("AB"));
    EXPECT_FALSE(tree.DeleteValue("AB", "w"));
}

TEST(SettingsTree, RefusesEmptyKeyNames) {
    SettingsTree tree;
    // Each path has an empty part somewhere: "A\\\\B" is A, an empty name, then B.
    for (const char* path : {"", "\\", "A\\", "\\A", "A\\\\B"}) {
        EXPECT_FALSE(tree.SetValue(path, "x", uint32_t{1})) << path;
    }
    // A refused write leaves nothing behind, not even the A of "A\\".
    EXPECT_TRUE(tree.Empty());
}

TEST(SettingsTree, ParseRefusesEverythingItDoesNotWrite) {
    const std::string head = "kestralogix-settings 1\n";
    const struct {
        std::string text;
        const char* problem;
    } cases[] = {
        {"", "line 0: empty file"},
        {"kestralogix-settings 2\n[A]\nend\n", "line 1: not a settings file"},
        {head + "[A]\nnumber x=1\n", "no end line"},
        {head + "[A]\nnumber x=1\nen", "line 4: unknown line"},
        {head + "[A]\nnumber x=12a\nend\n", "line 3: bad number"},
        {head + "[A]\nnumber x=4294967296\nend\n", "line 3: bad number"},
        {head + "[A]\nnumber x=-1\nend\n", "line 3: bad number"},
        {head + "[A]\nnumber x=\nend\n", "line 3: bad number"},
        {head + "[A]\nbinary x=abc\nend\n", "line 3: bad binary data"},
        {head + "[A]\nbinary x=zz\nend\n", "line 3: bad binary data"},
        {head + "[A]\ntext x=50%\nend\n", "line 3: bad text"},
        {head + "[A]\ntext x=%4G\nend\n", "line 3: bad text"},
        {head + "[A]\ntext x=tab\there\nend\n", "line 3: bad text"},
        {head + "[A]\ntext novalue\nend\n", "line 3: bad value name"},
        {head + "[A]\nstring x=1\nend\n", "line 3: unknown line"},
        {head + "number x=1\nend\n", "line 2: value outside a key"},
        {head + "[A\\\\B]\nend\n", "line 2: bad key name"},
        {head + "[A\nend\n", "line 2: bad key name"},
        {head + "[A]\n[a]\nend\n", "line 3: key listed twice"},
        {head + "[A]\nnumber x=1\nnumber X=2\nend\n", "line 4: value listed twice"},
        {head + "[A]\nend\n[B]\n", "line 4: data after the end line"},
    };
    for (const auto& entry : cases) {
        std::string problem;
        EXPECT_FALSE(SettingsTree::Parse(entry.text, problem).has_value()) << entry.text;
        // The expected text need only occur in the message, which lets a case leave out the line
        // number.
        EXPECT_NE(problem.find(entry.problem), std::string::npos) << entry.text << " gave: " << problem;
    }
}

TEST(SettingsTree, ParseSkipsCommentsAndEmptyKeys) {
    std::string problem;
    // Blank lines and comments may follow the end line, whereas a key there is refused.
    const auto tree = SettingsTree::Parse("kestralogix-settings 1\n# a note\n\n[Empty]\n[A]\n"
                                          "number x=007\nend\n\n# after\n",
                                          problem);
    ASSERT_TRUE(tree.has_value()) << problem;
    // A key listed without values is accepted but not stored.
    EXPECT_FALSE(tree->HasKey("Empty"));
    EXPECT_EQ(std::get<uint32_t>(*tree->FindValue("A", "x")), 7u);
}

} // namespace
