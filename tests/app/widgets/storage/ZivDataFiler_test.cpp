// The property filer on a real form offscreen: an edit, a label with its font (an enumeration and a set
// inside), and a test component with floats, a character, a string list and a collection of columns, stored
// through the registry store into the real current-user settings file of a scratch settings folder, the
// texts checked in the file, the values changed and loaded back. Then the edge cases of one property's text
// (sets, floats under a regional separator, string-list sections, loads that fail), the property list with
// its collections expanded, the stored-item lists kept in line with the form, and the tables of the set's
// own classes.
#include "app/widgets/base/ZivCollection.h"
#include "app/widgets/base/ZivComponent.h"
#include "app/widgets/controls/ZivSlider.h"
#include "app/widgets/storage/ZivClassInfo.h"
#include "app/widgets/storage/ZivDataFiler.h"
#include "app/widgets/storage/ZivFormState.h"
#include "app/widgets/storage/ZivStores.h"
#include "framework/Edit.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Label.h"
#include "framework/RegionalSettings.h"
#include "framework/StringList.h"
#include "framework/TypeInfo.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScratchSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// One column of a grid: what a collection item publishes.
class Column : public TZivCollectible {
public:
    using TZivCollectible::TZivCollectible;
    std::string ClassName() const override { return "Column"; }
    int32_t Width() const { return width; }
    void SetWidth(int32_t value) { width = value; }
    const std::string& Title() const { return title; }
    void SetTitle(const std::string& value) { title = value; }

    int32_t width = 64;
    std::string title;
};

// A component with a float of each width, a character, a limit whose setter refuses negative values, a
// string list and a collection of columns.
class Grid : public TZivComponent {
public:
    explicit Grid(fw::Component* owner) : TZivComponent(owner), columns(this, ItemClassOf<Column>()) {}

    double Ratio() const { return ratio; }
    void SetRatio(double value) { ratio = value; }
    float Scale() const { return scale; }
    void SetScale(float value) { scale = value; }
    char Mark() const { return mark; }
    void SetMark(char value) { mark = value; }
    int32_t Limit() const { return limit; }
    void SetLimit(int32_t value) {
        if (value < 0) {
            throw fw::Exception("The limit cannot be negative");
        }
        limit = value;
    }

    double ratio = 0.5;
    float scale = 1.0F;
    char mark = 'x';
    int32_t limit = 10;
    fw::StringList lines;
    TZivCollection columns;
};

// A component with a variant, a wide character and a string: values that reading their own text back would
// change.
class Dial : public TZivComponent {
public:
    using TZivComponent::TZivComponent;
    char16_t Symbol() const { return symbol; }
    void SetSymbol(char16_t value) { symbol = value; }
    const std::string& Label() const { return label; }
    void SetLabel(const std::string& value) { label = value; }

    fw::Variant reading{int32_t{5}};
    char16_t symbol = u'\u263A';
    std::string label = "  padded  ";
};

// A component whose collection cannot be read: building its property list fails.
class Broken : public TZivComponent {
public:
    using TZivComponent::TZivComponent;
};

void RegisterTestClasses() {
    static const bool registered = [] {
        RegisterZivClassInfo();
        fw::ClassInfo column;
        column.ClassName = "Column";
        column.Properties = {fw::OrdinalProp<Column>(fw::IntegerType(), "Width", &Column::Width, &Column::SetWidth),
                             fw::StringProp<Column>("Title", &Column::Title, &Column::SetTitle)};
        fw::RegisterClassInfo<Column>(std::move(column));

        fw::ClassInfo grid;
        grid.ClassName = "Grid";
        grid.Parent = fw::FindClassInfo("TZivComponent");
        grid.Properties = {
            fw::FloatProp<Grid>(fw::DoubleType(), "Ratio", &Grid::Ratio, &Grid::SetRatio),
            fw::FloatProp<Grid>(fw::FloatTypeOf("Single", fw::FloatType::ftSingle), "Scale", &Grid::Scale,
                                &Grid::SetScale),
            fw::OrdinalProp<Grid>(fw::CharType(), "Mark", &Grid::Mark, &Grid::SetMark),
            fw::OrdinalProp<Grid>(fw::IntegerType(), "Limit", &Grid::Limit, &Grid::SetLimit),
            fw::ObjectProp<Grid>(fw::ClassType("StringList"), "Lines", [](Grid& g) -> fw::Object* { return &g.lines; }),
            fw::ObjectProp<Grid>(fw::ClassType("TZivCollection"), "Columns",
                                 [](Grid& g) -> fw::Object* { return &g.columns; })};
        fw::RegisterClassInfo<Grid>(std::move(grid));

        fw::ClassInfo dial;
        dial.ClassName = "Dial";
        dial.Parent = fw::FindClassInfo("TZivComponent");
        fw::PropInfo reading;
        reading.PropType = fw::VariantType();
        reading.Name = "Reading";
        reading.GetVariant = [](fw::Object& object) { return dynamic_cast<Dial&>(object).reading; };
        reading.SetVariant = [](fw::Object& object, const fw::Variant& value) {
            dynamic_cast<Dial&>(object).reading = value;
        };
        dial.Properties = {reading,
                           fw::OrdinalProp<Dial>(fw::WideCharType(), "Symbol", &Dial::Symbol, &Dial::SetSymbol),
                           fw::StringProp<Dial>("Label", &Dial::Label, &Dial::SetLabel)};
        fw::RegisterClassInfo<Dial>(std::move(dial));

        fw::ClassInfo broken;
        broken.ClassName = "Broken";
        broken.Properties = {
            fw::ObjectProp<Broken>(fw::ClassType("TZivCollection"), "Columns", [](Broken&) -> fw::Object* {
                throw fw::EPropertyError("The columns cannot be read");
            })};
        fw::RegisterClassInfo<Broken>(std::move(broken));
        return true;
    }();
    (void)registered;
}

std::vector<std::string> NamesOf(const TZivPropertyList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) {
        names.push_back(list.Get(i)->Info.Name);
    }
    return names;
}

std::vector<std::string> TextsOf(const fw::StringList& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.Count(); ++i) {
        texts.push_back(list.Strings(i));
    }
    return texts;
}

fw::StringList ListOf(const std::vector<std::string>& texts) {
    fw::StringList list;
    for (const auto& text : texts) {
        list.Add(text);
    }
    return list;
}

class ZivDataFilerTest : public ::testing::Test {
protected:
    static constexpr const char* kKeyName = "Software\\Kestralogix\\FilerTests";

    ZivDataFilerTest() {
        RegisterTestClasses();
        fw::RegionalSettings regional = fw::CurrentRegionalSettings();
        regional.DecimalSeparator = '.';
        fw::SetRegionalSettings(regional);
        form.BeginLoading();
        edit = fw::Create<fw::Edit>(&form);
        edit->SetName("Edit1");
        edit->SetParent(&form);
        label = fw::Create<fw::Label>(&form);
        label->SetName("Label1");
        label->SetParent(&form);
        grid = fw::Create<Grid>(&form);
        grid->SetName("Grid1");
        store = fw::Create<TZivRegistryStore>(&form);
        store->SetName("Store1");
        store->SetKeyName(kKeyName);
        form.EndLoading();
        fw::Create<Column>(grid);
        fw::Create<Column>(grid);
        filer.SetStore(store);
        filer.SetSection("Main");
    }
    ~ZivDataFilerTest() override { fw::ReloadRegionalSettings(); }

    Column* ColumnAt(int index) { return dynamic_cast<Column*>(grid->columns.GetItem(index)); }

    // The text the settings file holds for Item in Section, as a fresh reader sees it.
    static std::optional<std::string> Stored(const std::string& section, const std::string& item) {
        return platform::SettingsStore::CurrentUser().ReadText(std::string(kKeyName) + "\\" + section, item);
    }
    static std::vector<std::string> StoredNames(const std::string& section) {
        return platform::SettingsStore::CurrentUser().Read().ValueNames(std::string(kKeyName) + "\\" + section);
    }
    void Put(const std::string& section, const std::string& item, const std::string& value) {
        TZivStoreOpener open(*store);
        store->WriteString(section, item, value);
    }

    // One property of a component through the filer, as StoreObjectsProps and LoadObjectsProps file it.
    void StoreOne(fw::Component* component, const std::string& property) {
        fw::StringList list = ListOf({CreateStoredItem(component->Name(), property)});
        UpdateStoredList(&form, &list, true);
        TZivStoreOpener open(*store);
        filer.StoreObjectsProps(&form, &list);
    }
    void LoadOne(fw::Component* component, const std::string& property) {
        fw::StringList list = ListOf({CreateStoredItem(component->Name(), property)});
        UpdateStoredList(&form, &list, true);
        TZivStoreOpener open(*store);
        filer.LoadObjectsProps(&form, &list);
    }

    test::ScratchSettings settings;
    fw::Form form{nullptr};
    fw::Edit* edit = nullptr;
    fw::Label* label = nullptr;
    Grid* grid = nullptr;
    TZivRegistryStore* store = nullptr;
    TZivDataFiler filer;
};

TEST_F(ZivDataFilerTest, StoresTheNamedPropertiesOfAFormInTheFileAndLoadsThemBack) {
    edit->SetText("  hello  ");
    label->SetCaption("Total");
    label->GetFont().SetName("Serif");
    label->GetFont().SetColor(0x00FF00);
    label->GetFont().SetPitch(fw::FontPitch::fpFixed);
    label->GetFont().SetStyle(fw::fsUnderline | fw::fsBold);
    grid->SetRatio(0.1);
    grid->lines.Add(" first ");
    grid->lines.Add("second");
    ColumnAt(0)->SetWidth(40);
    ColumnAt(1)->SetTitle("Depth");
    fw::StringList list = ListOf({"Edit1.Text", "Label1.Caption", "Label1.Font", "Grid1.Ratio", "Grid1.Lines",
                                  "Grid1.Columns[0].Width", "Grid1.Columns[1].Title", "Gone1.Text"});
    UpdateStoredList(&form, &list, true);
    EXPECT_EQ(list.Count(), 7); // the item of a component the form does not have is dropped

    store->Open();
    filer.StoreObjectsProps(&form, &list);
    store->Close();
    EXPECT_EQ(filer.ItemPrefix(), "");

    EXPECT_EQ(Stored("Main", "Edit1.Text"), "hello"); // trimmed
    EXPECT_EQ(Stored("Main", "Label1.Caption"), "Total");
    EXPECT_EQ(Stored("Main", "Label1.FontName"), "Serif");
    EXPECT_EQ(Stored("Main", "Label1.FontColor"), std::to_string(0x00FF00));
    EXPECT_EQ(Stored("Main", "Label1.FontPitch"), "fpFixed");
    EXPECT_EQ(Stored("Main", "Label1.FontStyle"), "[fsBold,fsUnderline]");
    EXPECT_EQ(Stored("Main", "Grid1.Ratio"), "0.1");
    EXPECT_EQ(Stored("Main", "Grid1.Columns[0].Width"), "40");
    EXPECT_EQ(Stored("Main", "Grid1.Columns[1].Title"), "Depth");
    EXPECT_FALSE(Stored("Main", "Grid1.Columns[0].Title"));
    EXPECT_FALSE(Stored("Main", "Gone1.Text"));
    // The string list is a section of its own, its strings kept as they are.
    EXPECT_EQ(StoredNames("Main.Grid1.Lines"), (std::vector<std::string>{"Count", "Item0", "Item1"}));
    EXPECT_EQ(Stored("Main.Grid1.Lines", "Count"), "2");
    EXPECT_EQ(Stored("Main.Grid1.Lines", "Item0"), " first ");

    edit->SetText("changed");
    label->SetCaption("");
    label->GetFont().SetName("Sans");
    label->GetFont().SetPitch(fw::FontPitch::fpDefault);
    label->GetFont().SetStyle(0);
    grid->SetRatio(7);
    grid->lines.Clear();
    grid->lines.Add("other");
    ColumnAt(0)->SetWidth(1);
    ColumnAt(1)->SetTitle("");

    store->Open();
    filer.LoadObjectsProps(&form, &list);
    store->Close();
    EXPECT_EQ(edit->Text(), "hello");
    EXPECT_EQ(label->Caption(), "Total");
    EXPECT_EQ(label->GetFont().Name(), "Serif");
    EXPECT_EQ(label->GetFont().GetColor(), 0x00FF00U);
    EXPECT_EQ(label->GetFont().Pitch(), fw::FontPitch::fpFixed);
    EXPECT_EQ(label->GetFont().Style(), fw::fsUnderline | fw::fsBold);
    EXPECT_EQ(grid->Ratio(), 0.1);
    EXPECT_EQ(TextsOf(grid->lines), (std::vector<std::string>{" first ", "second"}));
    EXPECT_EQ(ColumnAt(0)->Width(), 40);
    EXPECT_EQ(ColumnAt(1)->Title(), "Depth");
    EXPECT_EQ(store->OpenCount(), 0);
}

TEST_F(ZivDataFilerTest, AllPropertiesOfAnObjectUnderThePrefix) {
    grid->SetMark('q');
    grid->SetScale(0.3F);
    filer.SetItemPrefix("G.");
    {
        TZivStoreOpener open(*store);
        filer.StoreAllProperties(grid);
    }
    EXPECT_EQ(Stored("Main", "G.Mark"), "q");
    EXPECT_EQ(Stored("Main", "G.Scale"), "0.3"); // the shortest text that reads back as that single
    EXPECT_EQ(Stored("Main", "G.Limit"), "10");
    EXPECT_EQ(Stored("Main", "G.Columns[0].Width"), "64");
    EXPECT_EQ(Stored("Main", "G.Columns[1].Title"), ""); // an empty string is written as an empty value
    EXPECT_FALSE(Stored("Main", "G.Columns"));
    EXPECT_FALSE(Stored("Main.G.Lines", "Count")); // an empty list writes no count

    grid->SetMark('z');
    grid->SetScale(2);
    ColumnAt(1)->SetTitle("x");
    {
        TZivStoreOpener open(*store);
        filer.LoadAllProperties(grid);
    }
    EXPECT_EQ(grid->Mark(), 'q');
    EXPECT_EQ(grid->Scale(), 0.3F);
    EXPECT_EQ(ColumnAt(1)->Title(), "");
}

TEST_F(ZivDataFilerTest, FloatsUseTheRegionalDecimalSeparatorAndReadBackExactly) {
    fw::RegionalSettings regional = fw::CurrentRegionalSettings();
    regional.DecimalSeparator = ',';
    fw::SetRegionalSettings(regional);
    struct Case {
        const char* name;
        double value;
        const char* text;
    };
    for (const Case& c : {Case{"fraction", 0.1, "0,1"}, Case{"negative", -2.5, "-2,5"}, Case{"whole", 3, "3"},
                          Case{"large", 1e300, "1e+300"}, Case{"third", 1.0 / 3, "0,3333333333333333"}}) {
        grid->SetRatio(c.value);
        StoreOne(grid, "Ratio");
        EXPECT_EQ(Stored("Main", "Grid1.Ratio"), c.text) << c.name;
        grid->SetRatio(99);
        LoadOne(grid, "Ratio");
        EXPECT_EQ(grid->Ratio(), c.value) << c.name;
    }
    // Text that is no number under this separator leaves the value as it was.
    // So does text that is no finite number, or one beyond what the property's float type holds.
    for (const char* text : {"0.5", "abc", "1,5x", "", "nan", "inf", "-INF", "1e999"}) {
        Put("Main", "Grid1.Ratio", text);
        grid->SetRatio(4);
        LoadOne(grid, "Ratio");
        EXPECT_EQ(grid->Ratio(), 4) << text;
    }
    for (const char* text : {"1e300", "-1e39", "nan"}) {
        Put("Main", "Grid1.Scale", text);
        grid->SetScale(2);
        LoadOne(grid, "Scale");
        EXPECT_EQ(grid->Scale(), 2) << text;
    }
    Put("Main", "Grid1.Scale", "1e38");
    LoadOne(grid, "Scale");
    EXPECT_EQ(grid->Scale(), 1e38F);
}

TEST_F(ZivDataFilerTest, SetsAreWrittenInBracketsAndReadWordByWord) {
    label->GetFont().SetStyle(0);
    StoreOne(label, "Font");
    EXPECT_EQ(Stored("Main", "Label1.FontStyle"), "[]");
    label->GetFont().SetStyle(fw::fsBold);
    LoadOne(label, "Font");
    EXPECT_EQ(label->GetFont().Style(), 0);

    // Blanks around the words and an identifier the type does not have: the known ones are the set.
    Put("Main", "Label1.FontStyle", " [ fsStrikeOut , fsWobbly,FSITALIC ] ");
    LoadOne(label, "Font");
    EXPECT_EQ(label->GetFont().Style(), fw::fsStrikeOut | fw::fsItalic);
}

TEST_F(ZivDataFilerTest, AStringListSectionIsErasedWhenEmptyAndADamagedCountLeavesTheList) {
    Put("Main.Grid1.Lines", "Count", "3");
    Put("Main.Grid1.Lines", "Item0", "old");
    StoreOne(grid, "Lines");
    EXPECT_TRUE(StoredNames("Main.Grid1.Lines").empty()); // erased, no Count

    grid->lines.Add("kept");
    LoadOne(grid, "Lines");
    EXPECT_EQ(TextsOf(grid->lines), (std::vector<std::string>{"kept"}));

    // A count of 2^20 or more is taken as damaged; text that is no number, zero and negatives count as 0.
    for (const char* count : {"1048576", "2147483647", "99999999999", "abc", "0", "-4"}) {
        Put("Main.Grid1.Lines", "Count", count);
        Put("Main.Grid1.Lines", "Item0", "damaged");
        LoadOne(grid, "Lines");
        EXPECT_EQ(TextsOf(grid->lines), (std::vector<std::string>{"kept"})) << count;
    }
    // Items missing from the section read as empty strings.
    Put("Main.Grid1.Lines", "Count", " 2 ");
    LoadOne(grid, "Lines");
    EXPECT_EQ(TextsOf(grid->lines), (std::vector<std::string>{"damaged", ""}));
}

TEST_F(ZivDataFilerTest, LoadsThatFailLeaveThePropertyAsItWasAndGoOn) {
    fw::StringList list = ListOf({"Label1.Font", "Grid1.Limit", "Grid1.Mark", "Edit1.Text"});
    UpdateStoredList(&form, &list, true);
    label->GetFont().SetPitch(fw::FontPitch::fpVariable);
    Put("Main", "Label1.FontPitch", "fpWobbly"); // no such identifier
    Put("Main", "Grid1.Limit", "-5");            // refused by the setter
    Put("Main", "Grid1.Mark", "");               // the empty text sets character 0
    Put("Main", "Edit1.Text", "after");
    {
        TZivStoreOpener open(*store);
        filer.LoadObjectsProps(&form, &list);
    }
    EXPECT_EQ(label->GetFont().Pitch(), fw::FontPitch::fpVariable);
    EXPECT_EQ(grid->Limit(), 10);
    EXPECT_EQ(grid->Mark(), '\0');
    EXPECT_EQ(edit->Text(), "after");

    // An integer whose text is no 32-bit integer (a damaged file) keeps its value; a good one is taken.
    struct IntegerCase {
        const char* name;
        const char* text;
        int32_t expected;
    };
    for (const IntegerCase& c :
         {IntegerCase{"letters", "abc", 10}, IntegerCase{"overflow", "4294967296", 10},
          IntegerCase{"trailing", "12x", 10}, IntegerCase{"two signs", "+-5", 10}, IntegerCase{"empty", "", 10},
          IntegerCase{"plus", "+12", 12}, IntegerCase{"blanks", " 13 ", 13}, IntegerCase{"zero", "0", 0}}) {
        grid->SetLimit(10);
        Put("Main", "Grid1.Limit", c.text);
        LoadOne(grid, "Limit");
        EXPECT_EQ(grid->Limit(), c.expected) << c.name;
    }
    // An absent item leaves the property as it is.
    grid->SetLimit(7);
    filer.SetSection("Nowhere");
    LoadOne(grid, "Limit");
    EXPECT_EQ(grid->Limit(), 7);
}

TEST_F(ZivDataFilerTest, AComponentsNameIsNeitherStoredNorTakenFromTheFile) {
    filer.SetItemPrefix("E.");
    {
        TZivStoreOpener open(*store);
        filer.StoreAllProperties(edit);
    }
    EXPECT_FALSE(Stored("Main", "E.Name"));
    EXPECT_TRUE(Stored("Main", "E.Left")); // the other properties are stored

    // A file naming the component otherwise, loaded as a whole and through a stored item, renames nothing.
    Put("Main", "E.Name", "Renamed");
    {
        TZivStoreOpener open(*store);
        filer.LoadAllProperties(edit);
    }
    filer.SetItemPrefix("");
    Put("Main", "Edit1.Name", "Renamed");
    LoadOne(edit, "Name");
    StoreOne(edit, "Name");
    EXPECT_EQ(edit->Name(), "Edit1");
    EXPECT_EQ(form.FindComponent("Renamed"), nullptr);
    EXPECT_EQ(Stored("Main", "Edit1.Name"), "Renamed"); // left as the file had it
}

// As a program uses the filer: one form stores its state and is freed; a new form with a new store on the
// same key loads it back.
TEST_F(ZivDataFilerTest, ANewFormAndStoreLoadWhatAnEarlierOneStored) {
    edit->SetText("kept");
    label->GetFont().SetStyle(fw::fsItalic);
    grid->SetLimit(42);
    ColumnAt(1)->SetWidth(99);
    grid->lines.Add("two\nlines = [x] ; not a comment");
    grid->lines.Add("\\server\\share");
    fw::StringList list = ListOf({"Edit1.Text", "Label1.Font", "Grid1.Limit", "Grid1.Columns[1].Width", "Grid1.Lines"});
    UpdateStoredList(&form, &list, true);
    {
        TZivStoreOpener open(*store);
        filer.StoreObjectsProps(&form, &list);
    }

    auto again = std::make_unique<fw::Form>(nullptr);
    again->BeginLoading();
    auto* edit2 = fw::Create<fw::Edit>(again.get());
    edit2->SetName("Edit1");
    edit2->SetParent(again.get());
    auto* label2 = fw::Create<fw::Label>(again.get());
    label2->SetName("Label1");
    label2->SetParent(again.get());
    auto* grid2 = fw::Create<Grid>(again.get());
    grid2->SetName("Grid1");
    auto* store2 = fw::Create<TZivRegistryStore>(again.get());
    store2->SetKeyName(kKeyName);
    again->EndLoading();
    fw::Create<Column>(grid2);
    fw::Create<Column>(grid2);

    fw::StringList list2 = ListOf(TextsOf(list));
    UpdateStoredList(again.get(), &list2, true);
    TZivDataFiler filer2;
    filer2.SetStore(store2);
    filer2.SetSection("Main");
    {
        TZivStoreOpener open(*store2);
        filer2.LoadObjectsProps(again.get(), &list2);
    }
    EXPECT_EQ(edit2->Text(), "kept");
    EXPECT_EQ(label2->GetFont().Style(), fw::fsItalic);
    EXPECT_EQ(grid2->Limit(), 42);
    EXPECT_EQ(TextsOf(grid2->lines), TextsOf(grid->lines));
    EXPECT_EQ(dynamic_cast<Column*>(grid2->columns.GetItem(1))->Width(), 99);
    EXPECT_EQ(store2->OpenCount(), 0);
}

TEST_F(ZivDataFilerTest, AnAbsentItemLeavesEveryKindOfPropertyAsItIs) {
    Dial* dial = fw::Create<Dial>(&form);
    dial->SetName("Dial1");
    ColumnAt(0)->SetTitle(" wide ");
    filer.SetSection("Empty");
    {
        TZivStoreOpener open(*store);
        filer.LoadAllProperties(dial);
        filer.LoadAllProperties(grid);
        filer.LoadAllProperties(edit);
    }
    EXPECT_EQ(dial->reading.Type(), fw::VarType::varInteger);
    EXPECT_EQ(dial->reading.AsInteger(), 5);
    EXPECT_EQ(dial->Symbol(), u'\u263A');
    EXPECT_EQ(dial->Label(), "  padded  ");
    EXPECT_EQ(ColumnAt(0)->Title(), " wide ");
    EXPECT_EQ(edit->Name(), "Edit1");

    // Stored values are still taken, trimmed; a text variant and a character of the stored low 8 bits.
    Put("Empty", "Reading", "7");
    Put("Empty", "Symbol", "A");
    Put("Empty", "Label", " new ");
    {
        TZivStoreOpener open(*store);
        filer.LoadAllProperties(dial);
    }
    EXPECT_EQ(dial->reading.Type(), fw::VarType::varString);
    EXPECT_EQ(dial->reading.AsString(), "7");
    EXPECT_EQ(dial->Symbol(), u'A');
    EXPECT_EQ(dial->Label(), "new");
}

TEST_F(ZivDataFilerTest, APropertyListExpandsCollectionsIntoTheirItemsAfterThePlainProperties) {
    TZivPropertyList list(grid, fw::tkProperties, "Grid1");
    const std::vector<std::string> names = NamesOf(list);
    ASSERT_GE(names.size(), 9U);
    const std::vector<std::string> tail(names.end() - 9, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Grid1.Ratio", "Grid1.Scale", "Grid1.Mark", "Grid1.Limit", "Grid1.Lines",
                                              "Grid1.Columns[0].Width", "Grid1.Columns[0].Title",
                                              "Grid1.Columns[1].Width", "Grid1.Columns[1].Title"}));
    EXPECT_EQ(list.Find("grid1.columns"), nullptr);
    ASSERT_NE(list.Find("GRID1.COLUMNS[1].WIDTH"), nullptr);
    EXPECT_EQ(list.Find("GRID1.COLUMNS[1].WIDTH")->Instance, ColumnAt(1));
    EXPECT_EQ(GetPropType(list.Find("Grid1.Ratio")), fw::DoubleType());

    // Contains asks for the same type and name (without regard to case); Intersect keeps, in order, what the
    // other list contains.
    const fw::TypeKinds numbers = fw::KindBit(fw::TypeKind::tkFloat) | fw::KindBit(fw::TypeKind::tkInteger);
    EXPECT_TRUE(TZivPropertyList(grid, numbers, "grid1").Contains(list.Find("Grid1.Limit")));
    TZivPropertyList plain(grid, numbers, "Grid1");
    EXPECT_FALSE(plain.Contains(list.Find("Grid1.Lines")));
    list.Intersect(plain);
    EXPECT_EQ(NamesOf(list), NamesOf(plain));
    ASSERT_GE(list.GetCount(), 3);
    EXPECT_EQ(list.Get(list.GetCount() - 3)->Info.Name, "Grid1.Ratio");
    EXPECT_EQ(list.Find("Grid1.Columns[0].Width"), nullptr);
    const int count = list.GetCount();
    list.Delete(count - 1);
    list.Delete(count + 5); // outside the list: nothing
    EXPECT_EQ(list.GetCount(), count - 1);
    EXPECT_EQ(list.Find("Grid1.Limit"), nullptr);

    EXPECT_EQ(TZivPropertyList(nullptr, fw::tkAny, "").GetCount(), 0);
    const std::string longPrefix(300, 'p');
    TZivPropertyList cut(grid, fw::KindBit(fw::TypeKind::tkFloat), longPrefix);
    ASSERT_GT(cut.GetCount(), 0);
    EXPECT_EQ(cut.Get(0)->Info.Name, longPrefix.substr(0, 255));
}

TEST_F(ZivDataFilerTest, APropertyListThatCannotBeBuiltStoresNothing) {
    auto* broken = fw::Create<Broken>(&form);
    broken->SetName("Broken1");
    fw::StringList list = ListOf({"Broken1.Columns", "Edit1.Text"});
    UpdateStoredList(&form, &list, true);
    EXPECT_EQ(filer.CreatePropertyList(&form, &list), nullptr);
    {
        TZivStoreOpener open(*store);
        filer.StoreObjectsProps(&form, &list);
    }
    EXPECT_FALSE(Stored("Main", "Edit1.Text"));

    // The map of a good list: one sorted entry per component.
    list = ListOf({"Grid1.Ratio", "Edit1.Text", "Grid1.Limit"});
    UpdateStoredList(&form, &list, true);
    std::unique_ptr<fw::StringList> map = filer.CreatePropertyList(&form, &list);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(TextsOf(*map), (std::vector<std::string>{"Edit1", "Grid1"}));
    for (int i = 0; i < map->Count(); ++i) {
        delete map->Objects(i);
    }
}

TEST_F(ZivDataFilerTest, StoredListsFollowTheFormsComponents) {
    fw::StringList list =
        ListOf({"Edit1.Text", "NoDot", ".Text", "Edit1. ", "", "Gone1.Caption", " Label1 . Caption "});
    UpdateStoredList(&form, &list, true);
    EXPECT_EQ(TextsOf(list), (std::vector<std::string>{"Edit1.Text", " Label1 . Caption "}));
    EXPECT_EQ(list.Objects(0), edit);
    EXPECT_EQ(list.Objects(1), label);

    // With the flag clear the items are rebuilt from the attached components' present names.
    edit->SetName("Entry");
    list.Add("Grid1.Ratio"); // no component attached: dropped
    UpdateStoredList(&form, &list, false);
    EXPECT_EQ(TextsOf(list), (std::vector<std::string>{"Entry.Text", "Label1.Caption"}));

    // No list, or no form with the flag set: nothing happens.
    UpdateStoredList(&form, nullptr, true);
    UpdateStoredList(nullptr, &list, true);
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(ZivDataFilerTest, TheSetsOwnClassesPublishWhatTheFilerKeeps) {
    auto* formState = fw::Create<TZivFormState>(&form);
    formState->SetActive(false);
    formState->SetOptions(OptionBit(TZivFormStateOption::fsState) | OptionBit(TZivFormStateOption::fsColor));
    formState->SetSection("MainForm");
    formState->SetStorage(store);
    auto* componentState = fw::Create<TZivComponentState>(&form);
    componentState->StoredProperties().Add("Edit1.Text");
    auto* slider = fw::Create<TZivSlider>(&form);
    slider->SetParent(&form);
    slider->SetRangeHi(20);
    slider->SetStep(0.5);
    slider->SetPosition(2.5);

    const std::vector<std::string> names = NamesOf(TZivPropertyList(formState, fw::tkProperties, ""));
    ASSERT_GE(names.size(), 4U);
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
              (std::vector<std::string>{"Active", "Options", "Section", "Storage"}));
    {
        TZivStoreOpener open(*store);
        for (auto [object, prefix] :
             {std::pair<fw::Object*, const char*>{formState, "FS."}, {componentState, "CS."}, {slider, "Slider."}}) {
            filer.SetItemPrefix(prefix);
            filer.StoreAllProperties(object);
        }
    }
    EXPECT_EQ(Stored("Main", "FS.Active"), "False");
    EXPECT_EQ(Stored("Main", "FS.Options"), "[fsState,fsColor]");
    EXPECT_EQ(Stored("Main", "FS.Section"), "MainForm");
    EXPECT_EQ(Stored("Main.CS.StoredProperties", "Item0"), "Edit1.Text");
    EXPECT_EQ(Stored("Main", "Slider.Max"), "20");
    EXPECT_EQ(Stored("Main", "Slider.Position"), "2.5");
    // The store a state refers to is a component of its own: its settings are not filed through the state.
    EXPECT_FALSE(Stored("Main", "FS.StorageKeyName"));
    EXPECT_FALSE(Stored("Main", "FS.StorageName"));

    formState->SetOptions(0);
    slider->SetPosition(7);
    Put("Main", "FS.StorageKeyName", "Software\\Elsewhere");
    {
        TZivStoreOpener open(*store);
        filer.SetItemPrefix("FS.");
        filer.LoadAllProperties(formState);
        filer.SetItemPrefix("Slider.");
        filer.LoadAllProperties(slider);
    }
    EXPECT_EQ(formState->Options(), OptionBit(TZivFormStateOption::fsState) | OptionBit(TZivFormStateOption::fsColor));
    EXPECT_EQ(slider->Position(), 2.5);
    EXPECT_EQ(formState->Storage(), store);
    EXPECT_EQ(store->GetKeyName(), kKeyName);
}

TEST(ZivStoredItemTest, ItemsAreAComponentNameADotAndAPropertyName) {
    EXPECT_EQ(CreateStoredItem("Edit1", "Text"), "Edit1.Text");
    EXPECT_EQ(CreateStoredItem("", "Text"), "");
    EXPECT_EQ(CreateStoredItem("Edit1", ""), "");

    struct Case {
        const char* item;
        bool parses;
        const char* component;
        const char* property;
    };
    for (const Case& c : {Case{"Edit1.Text", true, "Edit1", "Text"}, Case{" Edit1 .\tText ", true, "Edit1", "Text"},
                          Case{"Grid1.Columns[0].Width", true, "Grid1", "Columns[0].Width"},
                          Case{"Edit1", false, "", ""}, Case{"", false, "", ""}, Case{".Text", false, "", ""},
                          Case{"Edit1.", false, "", ""}, Case{" . ", false, "", ""}}) {
        std::string component = "?";
        std::string property = "?";
        EXPECT_EQ(ParseStoredItem(c.item, component, property), c.parses) << c.item;
        if (c.parses) {
            EXPECT_EQ(component, c.component) << c.item;
            EXPECT_EQ(property, c.property) << c.item;
        }
    }
}

// The filer through an INI text file at a path: values holding "=", ";" and brackets come back as they were
// from a new store object; a value the file cannot hold (a line break) is refused, and the store's refusal
// reaches the caller of a store pass, with the filer's prefix restored.
TEST_F(ZivDataFilerTest, AnIniFileStoreKeepsTheTextsAndRefusalsReachTheCaller) {
    const std::string path = settings.Path() + "/filer.ini";
    auto* ini = fw::Create<TZivIniFileStore>(&form);
    ini->SetIniFileName(path);
    filer.SetStore(ini);
    grid->lines.Add("lines = [x] ; not a comment");
    grid->lines.Add("[Main]");
    edit->SetText("x=y ; z");
    fw::StringList list = ListOf({"Edit1.Text", "Grid1.Lines", "Grid1.Limit"});
    UpdateStoredList(&form, &list, true);
    {
        TZivStoreOpener open(*ini);
        filer.StoreObjectsProps(&form, &list);
    }
    const std::vector<std::string> lines = TextsOf(grid->lines);
    grid->lines.Clear();
    edit->SetText("");
    grid->SetLimit(3);

    auto* again = fw::Create<TZivIniFileStore>(&form);
    again->SetIniFileName(path);
    filer.SetStore(again);
    {
        TZivStoreOpener open(*again);
        filer.LoadObjectsProps(&form, &list);
    }
    EXPECT_EQ(TextsOf(grid->lines), lines);
    EXPECT_EQ(edit->Text(), "x=y ; z");
    EXPECT_EQ(grid->Limit(), 10);

    edit->SetText("two\nlines");
    filer.SetItemPrefix("Outer.");
    {
        TZivStoreOpener open(*again);
        EXPECT_THROW(filer.StoreObjectsProps(&form, &list), std::exception);
    }
    EXPECT_EQ(filer.ItemPrefix(), "Outer.");
    EXPECT_EQ(again->OpenCount(), 0);
}

} // namespace
} // namespace kx::widgets
