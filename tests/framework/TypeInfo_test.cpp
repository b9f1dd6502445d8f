// Published-property type information: the framework's own tables as a filer walks them (order, kinds,
// enumerations, sub-objects), getting and setting every kind through the tables on real controls and on a
// class registered here, and the answers for classes without a table and for accessors that are missing.
#include "framework/Edit.h"
#include "framework/Font.h"
#include "framework/Form.h"
#include "framework/Label.h"
#include "framework/StringList.h"
#include "framework/TypeInfo.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Keeps the list's order and any repeats, so comparing the result with an expected vector checks
// the order of the properties as well as their presence.
std::vector<std::string> NamesOf(const std::vector<const PropInfo*>& list) {
    std::vector<std::string> names;
    for (const PropInfo* prop : list) {
        names.push_back(prop->Name);
    }
    return names;
}

// Turns a failed lookup into an exception that carries the name, so a misspelt property ends the
// test with a readable message instead of a null dereference. The result refers to the entry
// GetPropInfo found, not to a copy.
const PropInfo& Prop(const Object& object, const std::string& name) {
    const PropInfo* prop = GetPropInfo(&object, name);
    if (!prop) {
        throw std::runtime_error("no property " + name);
    }
    return *prop;
}

// A class of the test's own with a float of each precision and a variant: the framework's classes publish
// neither.
class Gauge : public Persistent {
public:
    float Gain() const { return gain_; }
    void SetGain(float gain) { gain_ = gain; }
    double Ratio() const { return ratio_; }
    void SetRatio(double ratio) { ratio_ = ratio; }
    // A plain public field without accessor methods, which is why its table entry is filled in by
    // hand with lambdas in RegisterGauges.
    Variant reading;

private:
    // The starting values differ from the 0.25 and 1e-300 that the test writes, so a setter that
    // did nothing would be noticed.
    float gain_ = 1.0F;
    double ratio_ = 0.5;
};

// A descendant of the gauge, named by its base's name rather than its table.
class TwinGauge : public Gauge {
public:
    int Channel() const { return channel_; }
    void SetChannel(int channel) { channel_ = channel; }

private:
    int channel_ = 0;
};

// The base has to be registered before the twin, because ParentName must name a class that is
// already known; an unknown one raises EPropertyError.
void RegisterGauges() {
    ClassInfo gauge;
    gauge.ClassName = "TGauge";
    gauge.Properties.push_back(
        FloatProp<Gauge>(FloatTypeOf("Single", FloatType::ftSingle), "Gain", &Gauge::Gain, &Gauge::SetGain));
    gauge.Properties.push_back(FloatProp<Gauge>(DoubleType(), "Ratio", &Gauge::Ratio, &Gauge::SetRatio));
    PropInfo reading;
    reading.PropType = VariantType();
    reading.Name = "Reading";
    // The cast to a reference throws std::bad_cast when the object is not a Gauge, and it accepts
    // a TwinGauge, which reaches this entry by inheritance. The variant is returned by value.
    reading.GetVariant = [](Object& object) { return dynamic_cast<Gauge&>(object).reading; };
    reading.SetVariant = [](Object& object, const Variant& value) { dynamic_cast<Gauge&>(object).reading = value; };
    gauge.Properties.push_back(reading);
    RegisterClassInfo<Gauge>(gauge);

    ClassInfo twin;
    twin.ClassName = "TTwinGauge";
    // Spelt in lower case on purpose: the base was registered as "TGauge", so finding it shows
    // that the lookup ignores case.
    twin.ParentName = "tgauge";
    // Only the twin's own property is listed. Gain, Ratio and Reading come from the parent's table
    // and are placed in front of it.
    twin.Properties.push_back(
        OrdinalProp<TwinGauge>(IntegerType(), "Channel", &TwinGauge::Channel, &TwinGauge::SetChannel));
    RegisterClassInfo<TwinGauge>(twin);
}

class Unlisted : public Object {};
template <class T> class Holder : public Object {};

// The form is declared before the label because members are initialised in that order and the
// label is created on the form. Each test gets a fresh fixture, so values set on the label do not
// carry over to the next test.
struct TypeInfoLabel : ::testing::Test {
    Form form{nullptr};
    Label* label = Create<Label>(&form);
};

TEST_F(TypeInfoLabel, TableListsTheBasesPropertiesFirstInDeclarationOrder) {
    const std::vector<std::string> expected = {"Name",     "Left",        "Top",           "Width",      "Height",
                                               "Align",    "Color",       "Ctl3D",         "Cursor",     "Enabled",
                                               "Font",     "ParentColor", "ParentCtl3D",   "ParentFont", "Visible",
                                               "AutoSize", "Caption",     "ShowAccelChar", "Transparent"};
    const auto list = GetPropList(label);
    EXPECT_EQ(NamesOf(list), expected);
    // NameIndex counts through the whole flattened list, not through one class's own part: Name
    // has 0, AutoSize has 15 and Transparent, the last of nineteen, has 18.
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->NameIndex, static_cast<int16_t>(i)) << list[i]->Name;
        // Only a component's name is kept out of settings files: it is the component's identity.
        EXPECT_EQ(list[i]->Stored, list[i]->Name != "Name") << list[i]->Name;
    }

    EXPECT_EQ(ClassNameOf(label), "Label");
    const ClassInfo* info = GetClassInfo(label);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->Parent, nullptr);
    EXPECT_EQ(info->Parent->ClassName, "GraphicControl");
    // Looking up the name in another case gives the same pointer, so class tables can be compared
    // by address.
    EXPECT_EQ(FindClassInfo("label"), info);
    EXPECT_TRUE(info->InheritsFrom(FindClassInfo("Control")));
    EXPECT_TRUE(info->InheritsFrom(FindClassInfo("Persistent")));
    // InheritsFrom follows the chain of parents only: a sibling branch is refused here, and a base
    // does not inherit from its descendant below.
    EXPECT_FALSE(info->InheritsFrom(FindClassInfo("WinControl")));
    EXPECT_FALSE(FindClassInfo("Control")->InheritsFrom(info));

    struct Case {
        const char* name;
        TypeKind kind;
        const char* typeName;
    };
    for (const Case& c :
         {Case{"Name", TypeKind::tkLString, "string"}, Case{"Left", TypeKind::tkInteger, "Integer"},
          Case{"Align", TypeKind::tkEnumeration, "Align"}, Case{"Visible", TypeKind::tkEnumeration, "Boolean"},
          Case{"Font", TypeKind::tkClass, "Font"}, Case{"Caption", TypeKind::tkLString, "string"}}) {
        const PropInfo& prop = Prop(*label, c.name);
        EXPECT_EQ(prop.Kind(), c.kind) << c.name;
        EXPECT_EQ(prop.PropType->Name, c.typeName) << c.name;
        // Class properties are exempt because Font has no writer; its object is changed through
        // its own properties instead.
        EXPECT_TRUE(prop.HasWriter() || prop.Kind() == TypeKind::tkClass) << c.name;
    }
    const TypeInfo* align = Prop(*label, "Align").PropType;
    // A name's position is its ordinal, so alNone is 0 and alClient is 5. The refused value 6 in a
    // later test relies on there being six names.
    EXPECT_EQ(align->EnumNames,
              (std::vector<std::string>{"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}));
    EXPECT_EQ(Prop(*label, "Font").PropType->Class, FindClassInfo("Font"));
}

TEST_F(TypeInfoLabel, KindFilterKeepsTheListOrder) {
    EXPECT_EQ(NamesOf(GetPropList(label, KindBit(TypeKind::tkClass))), std::vector<std::string>{"Font"});
    EXPECT_EQ(NamesOf(GetPropList(label, KindBit(TypeKind::tkLString))), (std::vector<std::string>{"Name", "Caption"}));
    // The tkProperties mask lets through every kind the label publishes, so it gives as many
    // entries as a call without a filter.
    EXPECT_EQ(GetPropList(label, tkProperties).size(), GetPropList(label).size());
    EXPECT_TRUE(GetPropList(label, KindBit(TypeKind::tkFloat)).empty());
}

TEST(TypeInfoTables, FontPublishesItsPropertiesInOrderWithStyleASetOfFontStyles) {
    Font font;
    EXPECT_EQ(NamesOf(GetPropList(&font)),
              (std::vector<std::string>{"Charset", "Color", "Height", "Name", "Pitch", "Size", "Style"}));
    // A set type carries no names itself. They belong to its element type, one for each bit, which
    // leaves four usable bits for Style.
    const TypeInfo* style = Prop(font, "Style").PropType;
    EXPECT_EQ(style->Kind, TypeKind::tkSet);
    ASSERT_NE(style->ElementType, nullptr);
    EXPECT_EQ(style->ElementType->EnumNames,
              (std::vector<std::string>{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}));
    EXPECT_EQ(Prop(font, "Pitch").PropType->EnumNames,
              (std::vector<std::string>{"fpDefault", "fpVariable", "fpFixed"}));
    EXPECT_EQ(Prop(font, "Color").Kind(), TypeKind::tkInteger);
    EXPECT_EQ(GetClassInfo(&font)->Parent, FindClassInfo("Persistent"));
}

TEST(TypeInfoTables, EditFormAndStringListTables) {
    Form form{nullptr};
    auto* edit = Create<Edit>(&form);
    const auto editNames = NamesOf(GetPropList(edit));
    ASSERT_GE(editNames.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(editNames.end() - 5, editNames.end()),
              (std::vector<std::string>{"TabOrder", "TabStop", "MaxLength", "ReadOnly", "Text"}));
    EXPECT_EQ(GetClassInfo(edit)->Parent->ClassName, "CustomEdit");

    const auto formNames = NamesOf(GetPropList(&form));
    // Inherited properties come first, so the form's are looked for at the tail and the names in
    // front of them are not checked here.
    EXPECT_EQ(std::vector<std::string>(formNames.end() - 7, formNames.end()),
              (std::vector<std::string>{"BorderStyle", "Caption", "DefaultMonitor", "FormStyle", "PixelsPerInch",
                                        "Position", "WindowState"}));
    EXPECT_EQ(Prop(form, "WindowState").PropType->EnumNames,
              (std::vector<std::string>{"wsNormal", "wsMinimized", "wsMaximized"}));

    StringList strings;
    EXPECT_EQ(ClassNameOf(&strings), "StringList");
    EXPECT_TRUE(GetPropList(&strings).empty());
}

TEST_F(TypeInfoLabel, OrdinalStringAndObjectPropertiesReadAndWriteTheControl) {
    // Each value is written through the table, read from the control itself and then read back
    // through the table, so a fault in the setter cannot be hidden by a matching one in the
    // getter.
    SetOrdProp(*label, Prop(*label, "Width"), 123);
    EXPECT_EQ(label->Width(), 123);
    EXPECT_EQ(GetOrdProp(*label, Prop(*label, "Width")), 123);

    // Starts from a known false, so both boolean ordinals are seen: 0 is read here and 1 is
    // written next.
    label->SetAutoSize(false);
    EXPECT_EQ(GetOrdProp(*label, Prop(*label, "AutoSize")), 0);
    SetOrdProp(*label, Prop(*label, "AutoSize"), 1);
    EXPECT_TRUE(label->AutoSize());

    const PropInfo& align = Prop(*label, "Align");
    // The upper-case name is matched without regard to case and gives ordinal 5. Turning 5 back
    // into a name returns the table's own spelling, "alClient".
    SetOrdProp(*label, align, GetEnumValue(align.PropType, "ALCLIENT"));
    EXPECT_EQ(label->GetAlign(), Align::alClient);
    EXPECT_EQ(GetEnumName(align.PropType, GetOrdProp(*label, align)), "alClient");

    SetStrProp(*label, Prop(*label, "Caption"), "Flow &rate");
    EXPECT_EQ(label->Caption(), "Flow &rate");
    EXPECT_EQ(GetStrProp(*label, Prop(*label, "Caption")), "Flow &rate");

    Object* font = GetObjectProp(*label, Prop(*label, "Font"));
    // The property hands out the label's own font, not a copy, so the writes through this pointer
    // below show up in label->GetFont(). A mismatch stops the test before the pointer is used.
    ASSERT_EQ(font, &label->GetFont());
    const PropInfo& style = Prop(*font, "Style");
    // Sets travel through the ordinal accessors as a bit mask, so two styles are combined into one
    // number.
    SetOrdProp(*font, style, fsBold | fsUnderline);
    EXPECT_EQ(label->GetFont().Style(), fsBold | fsUnderline);
    EXPECT_EQ(GetOrdProp(*font, style), fsBold | fsUnderline);
    SetStrProp(*font, Prop(*font, "Name"), "Courier New");
    EXPECT_EQ(label->GetFont().Name(), "Courier New");
    SetOrdProp(*font, Prop(*font, "Color"), 0x00FF00);
    EXPECT_EQ(label->GetFont().GetColor(), 0x00FF00);
}

TEST(TypeInfoTables, FloatAndVariantPropertiesOfARegisteredClass) {
    RegisterGauges();
    TwinGauge gauge;
    EXPECT_EQ(ClassNameOf(&gauge), "TTwinGauge");
    EXPECT_EQ(NamesOf(GetPropList(&gauge)), (std::vector<std::string>{"Gain", "Ratio", "Reading", "Channel"}));
    EXPECT_EQ(GetClassInfo(&gauge)->Parent, FindClassInfo("TGauge"));

    const PropInfo& gain = Prop(gauge, "gain");
    EXPECT_EQ(gain.PropType->Float, FloatType::ftSingle);
    // 0.25 is a power of two and exact in every float precision, so plain equality is enough after
    // narrowing to float and widening again.
    SetFloatProp(gauge, gain, 0.25L);
    EXPECT_EQ(gauge.Gain(), 0.25F);
    EXPECT_EQ(GetFloatProp(gauge, gain), 0.25L);
    // 1e-300 is far below the smallest float but fits a double, so a value that passed through
    // single precision on the way would arrive as 0.
    SetFloatProp(gauge, Prop(gauge, "Ratio"), 1e-300L);
    EXPECT_EQ(gauge.Ratio(), 1e-300);

    SetVariantProp(gauge, Prop(gauge, "Reading"), Variant(std::string("12.5")));
    EXPECT_EQ(gauge.reading.AsString(), "12.5");
    EXPECT_EQ(GetVariantProp(gauge, Prop(gauge, "Reading")).AsString(), "12.5");

    SetOrdProp(gauge, Prop(gauge, "Channel"), -7);
    EXPECT_EQ(gauge.Channel(), -7);
    // The three inherited properties take 0 to 2, so the twin's first own property gets 3.
    EXPECT_EQ(Prop(gauge, "Channel").NameIndex, 3);
}

TEST(TypeInfoTables, ClassWithoutTableAnswersNoneAndItsPlainName) {
    Unlisted unlisted;
    EXPECT_EQ(GetClassInfo(&unlisted), nullptr);
    EXPECT_TRUE(GetPropList(&unlisted).empty());
    EXPECT_EQ(GetPropInfo(&unlisted, "Name"), nullptr);
    EXPECT_EQ(ClassNameOf(&unlisted), "Unlisted");
    Holder<Unlisted> holder;
    // Only the outer name loses its namespace; the template argument keeps its full path. Cutting
    // at the last "::" would leave just "Unlisted>".
    EXPECT_EQ(ClassNameOf(&holder), "Holder<kx::fw::(anonymous namespace)::Unlisted>");
    EXPECT_EQ(ClassNameOf(nullptr), "");
    EXPECT_EQ(GetClassInfo(nullptr), nullptr);
    EXPECT_EQ(FindClassInfo("NoSuchClass"), nullptr);
}

TEST(TypeInfoTables, RegistrationKeepsTheFirstTableAndRefusesAnUnknownBase) {
    // A type local to this test, so no other test can have registered a table for it.
    struct Probe : Object {};
    ClassInfo first;
    first.ClassName = "TProbe";
    // A class type may be asked for before its class is registered. Its Class is null until then,
    // and registration fills in this same object, so pointers taken early stay good.
    const TypeInfo* early = ClassType("TProbe");
    EXPECT_EQ(early->Class, nullptr);
    const ClassInfo* kept = RegisterClassInfo<Probe>(first);
    EXPECT_EQ(early->Class, kept);
    EXPECT_EQ(ClassType("TProbe"), early);

    ClassInfo second;
    second.ClassName = "TProbeAgain";
    // A second registration for the same type is ignored and answers with the first table, so the
    // name stays "TProbe".
    EXPECT_EQ(RegisterClassInfo<Probe>(second), kept);
    Probe probe;
    EXPECT_EQ(ClassNameOf(&probe), "TProbe");

    struct Orphan : Object {};
    ClassInfo orphan;
    orphan.ClassName = "TOrphan";
    orphan.ParentName = "TNobody";
    try {
        RegisterClassInfo<Orphan>(orphan);
        // FAIL returns from the test by itself and throws nothing the handler below could catch.
        FAIL() << "an unknown base was accepted";
    } catch (const EPropertyError& error) {
        EXPECT_NE(error.Message().find("TNobody"), std::string::npos) << error.Message();
    }
    // A refused registration leaves nothing behind: the class still has no table.
    Orphan unregistered;
    EXPECT_EQ(GetClassInfo(&unregistered), nullptr);
}

TEST_F(TypeInfoLabel, MissingAccessorsAndRefusedValuesRaiseNamingTheProperty) {
    // Runs one call and expects an EPropertyError whose message contains the property's name.
    // Another exception type, such as the one Prop throws for an unknown name, is not caught here
    // and fails the test instead of passing as the expected error.
    const auto expectError = [](const std::function<void()>& call, const std::string& name) {
        try {
            call();
            ADD_FAILURE() << "no error for " << name;
        } catch (const EPropertyError& error) {
            EXPECT_NE(error.Message().find(name), std::string::npos) << error.Message();
        }
    };
    const PropInfo& font = Prop(*label, "Font");
    expectError([&] { SetObjectProp(*label, font, nullptr); }, "Font");
    // Width is an integer property and has no float accessor. The value is not converted between
    // kinds; the call raises.
    expectError([&] { GetFloatProp(*label, Prop(*label, "Width")); }, "Width");
    expectError([&] { GetStrProp(*label, Prop(*label, "Visible")); }, "Visible");
    expectError([&] { GetVariantProp(*label, Prop(*label, "Caption")); }, "Caption");

    // Sets a known value first, so the check after the refused writes shows that they left the
    // control unchanged.
    label->SetAlign(Align::alTop);
    expectError([&] { SetOrdProp(*label, Prop(*label, "Align"), 6); }, "Align");
    expectError([&] { SetOrdProp(*label, Prop(*label, "Visible"), 2); }, "Visible");
    EXPECT_EQ(label->GetAlign(), Align::alTop);
    Font& labelFont = label->GetFont();
    labelFont.SetStyle(fsItalic);
    // The four styles fill bits 0 to 3, so 0x10 is the first bit without a style. The Charset
    // value 256 is likewise the first that does not fit in a byte.
    expectError([&] { SetOrdProp(labelFont, Prop(labelFont, "Style"), 0x10); }, "Style");
    expectError([&] { SetOrdProp(labelFont, Prop(labelFont, "Charset"), 256); }, "Charset");
    EXPECT_EQ(labelFont.Style(), fsItalic);

    // A label's property given an object of another class.
    expectError([&] { GetStrProp(labelFont, Prop(*label, "Caption")); }, "Caption");
}

TEST(TypeInfoTables, EnumerationNamesAndValues) {
    const TypeInfo* colour = EnumerationType("TestColour", {"tcRed", "tcGreen"});
    // Types are kept by name: a second request returns the first type and ignores the new list, so
    // MaxValue stays at 1, the ordinal of the last of two names.
    EXPECT_EQ(EnumerationType("TestColour", {"other"}), colour);
    EXPECT_EQ(colour->MaxValue, 1);
    EXPECT_EQ(GetEnumName(colour, 1), "tcGreen");
    // An ordinal outside 0 to 1 gives an empty name and does not raise, unlike writing such a
    // value through SetOrdProp.
    EXPECT_EQ(GetEnumName(colour, 2), "");
    EXPECT_EQ(GetEnumName(colour, -1), "");
    EXPECT_EQ(GetEnumName(nullptr, 0), "");
    EXPECT_EQ(GetEnumValue(colour, "TCRED"), 0);
    // An unknown name gives -1, which is not a valid ordinal here, so callers can tell it from
    // tcRed, which is 0.
    EXPECT_EQ(GetEnumValue(colour, "tcBlue"), -1);
    EXPECT_EQ(GetEnumValue(nullptr, "tcRed"), -1);
    EXPECT_EQ(GetEnumName(BooleanType(), 1), "True");
    EXPECT_EQ(GetEnumValue(BooleanType(), "false"), 0);
    const TypeInfo* real = FloatTypeOf("TestReal", FloatType::ftExtended);
    // Float types follow the same rule: the first precision registered under a name stays, even
    // when a later request asks for another.
    EXPECT_EQ(FloatTypeOf("TestReal", FloatType::ftSingle), real);
    EXPECT_EQ(real->Float, FloatType::ftExtended);
}

} // namespace
} // namespace kx::fw
