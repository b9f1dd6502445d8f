// The published-property tables of the framework's own classes: what a settings filer may read and write
// on a font, a string list, the controls and the form. Only properties with a real getter and setter are
// published; each class lists its own after its base's, in the order a form description would give them.
#include "framework/ComboBox.h"
#include "framework/Edit.h"
#include "framework/Font.h"
#include "framework/Form.h"
#include "framework/GroupBox.h"
#include "framework/Label.h"
#include "framework/ListBox.h"
#include "framework/Panel.h"
#include "framework/StringList.h"
#include "framework/TypeInfo.h"

namespace kx::fw::detail {

namespace {

// A font's character set is one byte.
const TypeInfo* ByteType() {
    // The lambda runs once, on the first call. Later calls return the same address, which stays
    // valid until the program's statics are destroyed, so a property description may hold on to
    // the pointer.
    static const TypeInfo type = [] {
        TypeInfo byte;
        byte.Kind = TypeKind::tkInteger;
        byte.Name = "Byte";
        byte.MinValue = 0;
        byte.MaxValue = 255;
        return byte;
    }();
    return &type;
}

// C has to be named by the caller, while Get and Set are deduced. A pointer to an inherited
// accessor has the base class in its type, so the published class could not be deduced from it
// reliably.
template <class C, class Get, class Set> PropInfo BoolProp(std::string name, Get get, Set set) {
    return OrdinalProp<C>(BooleanType(), std::move(name), get, set);
}

template <class C, class Get, class Set> PropInfo IntProp(std::string name, Get get, Set set) {
    return OrdinalProp<C>(IntegerType(), std::move(name), get, set);
}

// The parent is given as text and is not checked here against the C++ base class, so a misspelt
// name still compiles. The properties keep the order in which the caller lists them.
ClassInfo Table(std::string className, std::string parentName, std::vector<PropInfo> properties) {
    ClassInfo info;
    info.ClassName = std::move(className);
    info.ParentName = std::move(parentName);
    info.Properties = std::move(properties);
    return info;
}

void RegisterFont() {
    // Only names are passed, without values, so a name's place in the list is all that can tie it
    // to an enumerator: counted from zero, fpDefault is 0, fpVariable 1 and fpFixed 2. A change to
    // the C++ enumeration needs the same change here, in the same place. This holds for the other
    // enumerations below too.
    const TypeInfo* pitch = EnumerationType("FontPitch", {"fpDefault", "fpVariable", "fpFixed"});
    const TypeInfo* style = EnumerationType("FontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
    // The set type is built on its element type, so the enumeration has to be created first.
    const TypeInfo* styles = SetType("FontStyles", style);
    RegisterClassInfo<Font>(Table("Font", "Persistent",
                                  {OrdinalProp<Font>(ByteType(), "Charset", &Font::CharSet, &Font::SetCharSet),
                                   OrdinalProp<Font>(IntegerType(), "Color", &Font::GetColor, &Font::SetColor),
                                   IntProp<Font>("Height", &Font::Height, &Font::SetHeight),
                                   StringProp<Font>("Name", &Font::Name, &Font::SetName),
                                   OrdinalProp<Font>(pitch, "Pitch", &Font::Pitch, &Font::SetPitch),
                                   IntProp<Font>("Size", &Font::Size, &Font::SetSize),
                                   OrdinalProp<Font>(styles, "Style", &Font::Style, &Font::SetStyle)}));
}

// Goes from the base classes to the derived ones, so that each table is registered after the one
// its parent name refers to. A new control belongs below its base.
void RegisterControls() {
    const TypeInfo* align = EnumerationType("Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"});

    // A component's name is published but not stored: it is the component's identity on its form, which a
    // settings filer must neither write nor take back from a file.
    PropInfo name = StringProp<Component>("Name", &Component::Name, &Component::SetName);
    name.Stored = false;
    // Stored has to be cleared before this line: the table receives its own property description,
    // and the local one is left moved-from, so a later change to it would not reach the table.
    RegisterClassInfo<Component>(Table("Component", "Persistent", {std::move(name)}));

    // Font differs from the other entries: it has a getter but no setter. The lambda turns the
    // reference from GetFont into the address of the control's font object, so a filer works on
    // that font in place and does not replace it. ClassType names the class by text, which has to
    // match the "Font" table registered earlier.
    RegisterClassInfo<Control>(Table(
        "Control", "Component",
        {IntProp<Control>("Left", &Control::Left, &Control::SetLeft),
         IntProp<Control>("Top", &Control::Top, &Control::SetTop),
         IntProp<Control>("Width", &Control::Width, &Control::SetWidth),
         IntProp<Control>("Height", &Control::Height, &Control::SetHeight),
         OrdinalProp<Control>(align, "Align", &Control::GetAlign, &Control::SetAlign),
         IntProp<Control>("Color", &Control::GetColor, &Control::SetColor),
         BoolProp<Control>("Ctl3D", &Control::Ctl3D, &Control::SetCtl3D),
         IntProp<Control>("Cursor", &Control::GetCursor, &Control::SetCursor),
         BoolProp<Control>("Enabled", &Control::Enabled, &Control::SetEnabled),
         ObjectProp<Control>(ClassType("Font"), "Font", [](Control& control) -> Object* { return &control.GetFont(); }),
         BoolProp<Control>("ParentColor", &Control::ParentColor, &Control::SetParentColor),
         BoolProp<Control>("ParentCtl3D", &Control::ParentCtl3D, &Control::SetParentCtl3D),
         BoolProp<Control>("ParentFont", &Control::ParentFont, &Control::SetParentFont),
         BoolProp<Control>("Visible", &Control::Visible, &Control::SetVisible)}));
    // The empty table adds no properties, but Label names this class as its parent, so the entry
    // keeps the chain of names from Label up to Control unbroken.
    RegisterClassInfo<GraphicControl>(Table("GraphicControl", "Control", {}));

    // The tab properties start here and not at Control, so Label, which descends through
    // GraphicControl, does not publish them.
    RegisterClassInfo<WinControl>(
        Table("WinControl", "Control",
              {IntProp<WinControl>("TabOrder", &WinControl::TabOrder, &WinControl::SetTabOrder),
               BoolProp<WinControl>("TabStop", &WinControl::TabStop, &WinControl::SetTabStop)}));
    RegisterClassInfo<CustomControl>(Table("CustomControl", "WinControl", {}));

    // Following the parent names from Label gives its 4 properties, none from GraphicControl, 14
    // from Control and the Name of Component: 19 in all, of which Name is not stored.
    RegisterClassInfo<Label>(Table("Label", "GraphicControl",
                                   {BoolProp<Label>("AutoSize", &Label::AutoSize, &Label::SetAutoSize),
                                    StringProp<Label>("Caption", &Label::Caption, &Label::SetCaption),
                                    BoolProp<Label>("ShowAccelChar", &Label::ShowAccelChar, &Label::SetShowAccelChar),
                                    BoolProp<Label>("Transparent", &Label::Transparent, &Label::SetTransparent)}));

    // The table of the custom class stays empty and Edit publishes the properties. Another class
    // registered with CustomEdit as its parent therefore inherits none of the three and has to
    // list those it wants. CustomComboBox and ComboBox are split in the same way.
    RegisterClassInfo<CustomEdit>(Table("CustomEdit", "WinControl", {}));
    RegisterClassInfo<Edit>(Table("Edit", "CustomEdit",
                                  {IntProp<Edit>("MaxLength", &Edit::MaxLength, &Edit::SetMaxLength),
                                   BoolProp<Edit>("ReadOnly", &Edit::ReadOnly, &Edit::SetReadOnly),
                                   StringProp<Edit>("Text", &Edit::Text, &Edit::SetText)}));

    // No table further up the chain has a Caption, so Panel, GroupBox, Label and Form each publish
    // their own.
    RegisterClassInfo<Panel>(
        Table("Panel", "CustomControl", {StringProp<Panel>("Caption", &Panel::Caption, &Panel::SetCaption)}));
    RegisterClassInfo<GroupBox>(Table("GroupBox", "CustomControl",
                                      {StringProp<GroupBox>("Caption", &GroupBox::Caption, &GroupBox::SetCaption)}));

    RegisterClassInfo<CustomComboBox>(Table("CustomComboBox", "CustomControl", {}));
    RegisterClassInfo<ComboBox>(
        Table("ComboBox", "CustomComboBox", {StringProp<ComboBox>("Text", &ComboBox::Text, &ComboBox::SetText)}));

    const TypeInfo* listBoxStyle = EnumerationType("ListBoxStyle", {"lbStandard", "lbOwnerDrawFixed"});
    RegisterClassInfo<ListBox>(
        Table("ListBox", "CustomControl",
              {BoolProp<ListBox>("ExtendedSelect", &ListBox::ExtendedSelect, &ListBox::SetExtendedSelect),
               BoolProp<ListBox>("IntegralHeight", &ListBox::IntegralHeight, &ListBox::SetIntegralHeight),
               BoolProp<ListBox>("MultiSelect", &ListBox::MultiSelect, &ListBox::SetMultiSelect),
               BoolProp<ListBox>("Sorted", &ListBox::Sorted, &ListBox::SetSorted),
               OrdinalProp<ListBox>(listBoxStyle, "Style", &ListBox::Style, &ListBox::SetStyle)}));
}

void RegisterForm() {
    const TypeInfo* borderStyle = EnumerationType(
        "FormBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
    const TypeInfo* defaultMonitor =
        EnumerationType("DefaultMonitor", {"dmDesktop", "dmPrimary", "dmMainForm", "dmActiveForm"});
    // These names share the fs prefix with the font styles, but no name occurs in both lists, and
    // each list belongs to its own type.
    const TypeInfo* formStyle = EnumerationType("FormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"});
    const TypeInfo* position =
        EnumerationType("FormPosition", {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                         "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"});
    const TypeInfo* windowState = EnumerationType("WindowState", {"wsNormal", "wsMinimized", "wsMaximized"});
    // The published name need not match the accessor: "FormStyle" is read and set through Style
    // and SetStyle. A renamed method leaves the published name as it is, while a changed string
    // changes what a filer looks for.
    RegisterClassInfo<Form>(
        Table("Form", "CustomControl",
              {OrdinalProp<Form>(borderStyle, "BorderStyle", &Form::BorderStyle, &Form::SetBorderStyle),
               StringProp<Form>("Caption", &Form::Caption, &Form::SetCaption),
               OrdinalProp<Form>(defaultMonitor, "DefaultMonitor", &Form::GetDefaultMonitor, &Form::SetDefaultMonitor),
               OrdinalProp<Form>(formStyle, "FormStyle", &Form::Style, &Form::SetStyle),
               IntProp<Form>("PixelsPerInch", &Form::PixelsPerInch, &Form::SetPixelsPerInch),
               OrdinalProp<Form>(position, "Position", &Form::Position, &Form::SetPosition),
               OrdinalProp<Form>(windowState, "WindowState", &Form::GetWindowState, &Form::SetWindowState)}));
}

} // namespace

// The order follows the dependencies. Persistent comes first because Font, StringList and
// Component name it as their parent. Font precedes the controls, whose Font property refers to
// that class by name, and the form comes last because its parent, CustomControl, is registered
// with the controls.
void RegisterFrameworkClassInfo() {
    // The root of the objects that can copy their state from another: it publishes nothing.
    RegisterClassInfo<Persistent>(Table("Persistent", "", {}));
    RegisterFont();
    // A string list publishes nothing of its own: a filer keeps its lines in a section of their own.
    RegisterClassInfo<StringList>(Table("StringList", "Persistent", {}));
    RegisterControls();
    RegisterForm();
}

} // namespace kx::fw::detail
