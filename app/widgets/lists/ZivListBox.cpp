/*
 * Extends the framework's list box with tab stops, a horizontal extent, a controller link and a
 * caption label. The stops are kept as texts; once a window exists they are converted to pixels,
 * used to measure items, and to dialog units, which the window takes. The extent is measured with
 * the pixel stops, so it is recomputed after them, and again after a string is added or deleted. A
 * new window or a new font applies the stops afresh. Label work is delegated to TZivLabelHost,
 * which sees each message before the list box does.
 */
#include "app/widgets/lists/ZivListBox.h"

#include "app/widgets/base/ZivComponent.h"
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/base/ZivLabelHost.h"
#include "app/widgets/base/ZivMessages.h"
#include "app/widgets/base/ZivStrings.h"
#include "framework/Canvas.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Windows.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace kx::widgets {

namespace {

// The 52 letters whose width, divided by 52, is the font's average character width.
constexpr uint16_t SZivAlphabet = 30281;
constexpr int kAlphabetLength = 52;
// Room left after the widest item when the extent is set.
constexpr int kExtentSlack = 5;

// A whole decimal number in 32 bits, with an optional sign and surrounding blanks.
bool ParseWholeNumber(const std::string& text, int32_t& value) {
    // The result is written only on success, so a caller's preset value survives a text that is
    // refused.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t number = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        number = number * 10 + (text[i] - '0');
        // Leaving here keeps the sum far from 64-bit overflow however many digits follow. The
        // limit is one above the 32-bit maximum because the sign is not applied yet: 2147483648
        // has to pass for "-2147483648" to be accepted.
        if (number > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
            return false;
        }
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    // Refuses a text without digits, such as "" or "-", and one with something left over, such as
    // "12a" or "1 2".
    if (digits == 0 || i != text.size()) {
        return false;
    }
    number = negative ? -number : number;
    // An unsigned "2147483648" got through the limit in the loop and is refused here.
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

// Clamps instead of wrapping: a stop of 2000000000 characters at 6 pixels is 12000000000, which
// becomes 2147483647.
int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

TZivCustomListBox::TZivCustomListBox(fw::Component* owner) : fw::ListBox(owner) {
    labelInfo_.OnChange = [this](fw::Object*) {
        if (!Loading()) {
            PositionLabel();
        }
    };
    labelInfo_.OnAttach = [this](fw::Object*, bool value) { LabelAttach(value); };
}

TZivCustomListBox::~TZivCustomListBox() {
    TZivLabelHost::Release(labelInfo_);
}

std::string TZivCustomListBox::About() const {
    return kZivAboutText;
}

// Controller.

void TZivCustomListBox::SetController(TZivController* controller) {
    LinkController(*this, controller_, controller);
}

void TZivCustomListBox::CreateParams(fw::CreateParamsRec& params) {
    fw::ListBox::CreateParams(params);
    // The window expands tabs and heeds LB_SETTABSTOPS only when it was created with this style.
    params.Style |= fw::LBS_USETABSTOPS;
    if (horizontalScroll_) {
        params.Style |= fw::WS_HSCROLL;
    }
}

void TZivCustomListBox::CreateWnd() {
    // The controller is looked up before the window is made; the stops have to wait until after
    // it, because they are sent to the window as a message.
    FindControllerForWindow(*this, controller_);
    fw::ListBox::CreateWnd();
    tlSetTabStops();
}

void TZivCustomListBox::Notification(fw::Component* component, fw::Operation operation) {
    fw::ListBox::Notification(component, operation);
    if (operation != fw::Operation::opRemove || component == nullptr) {
        return;
    }
    // The controller is not owned, so the pointer is dropped as soon as its removal is announced.
    if (component == controller_) {
        controller_ = nullptr;
    }
    TZivLabelHost::Removed(*this, labelInfo_, component);
}

void TZivCustomListBox::SetHorizontalScroll(bool value) {
    if (value == horizontalScroll_) {
        return;
    }
    horizontalScroll_ = value;
    // While loading, the value is only stored; CreateParams reads it when the window is made.
    if (!Loading()) {
        RecreateWnd();
    }
}

// Tab stops.

void TZivCustomListBox::SetTabStops(const std::vector<std::string>* texts) {
    if (texts) {
        // All texts are checked before the first is stored, so an exception leaves the old stops
        // whole. It also means tlSetTabStops can rely on each stored text being a number.
        for (const std::string& text : *texts) {
            int32_t value = 0;
            if (!ParseWholeNumber(text, value)) {
                throw fw::EConvertError("'" + text + "' is not a valid integer value");
            }
        }
        tabStops_ = *texts;
    } else {
        tabStops_.clear();
    }
    TabStopsChanged();
}

void TZivCustomListBox::SetTabStops(const std::vector<int>& stops) {
    tabStops_.clear();
    for (const int stop : stops) {
        tabStops_.push_back(std::to_string(stop));
    }
    TabStopsChanged();
}

void TZivCustomListBox::ClearTabStops() {
    tabStops_.clear();
    TabStopsChanged();
}

// Shared end of the three ways to change the stops. The event is raised even when the new stops
// equal the old ones, as nothing compares them.
void TZivCustomListBox::TabStopsChanged() {
    tlSetTabStops();
    Invalidate();
    DoOnTabStopsChagned();
}

void TZivCustomListBox::DoOnTabStopsChagned() {
    if (OnTabStopsChange && !Loading()) {
        OnTabStopsChange(this);
    }
}

void TZivCustomListBox::tlSetTabStops() {
    // Without a window the texts just wait in tabStops_; CreateWnd calls this again.
    if (!HandleAllocated()) {
        return;
    }
    // At least 1, because it is a divisor below.
    const int baseUnit = std::max(1, fw::GetDialogBaseUnits().Width);
    fw::Canvas& canvas = GetCanvas();
    canvas.SetFont(GetFont());
    // The canvas must carry the list box's font before this, or the average would belong to
    // another font. The division drops the fraction: 312 pixels for the 52 letters give 6, and 320
    // give 6 as well.
    const int average = canvas.TextWidth(GetZivStr(SZivAlphabet)) / kAlphabetLength;
    appliedCount_ = static_cast<int>(std::min<size_t>(tabStops_.size(), kMaxTabStops));
    for (int i = 0; i < appliedCount_; ++i) {
        int32_t characters = 0;
        ParseWholeNumber(tabStops_[static_cast<size_t>(i)], characters);
        // With an average of 6 and a base unit of 8, the stop "10" becomes 60 pixels and 60 * 4 /
        // 8 = 30 dialog units. The products are formed in 64 bits and then clamped.
        pixelStops_[static_cast<size_t>(i)] = Saturate(int64_t{characters} * average);
        dialogStops_[static_cast<size_t>(i)] = Saturate(int64_t{pixelStops_[static_cast<size_t>(i)]} * 4 / baseUnit);
    }
    // A count of 0 with a null pointer returns the window to its default stops.
    Perform(fw::LB_SETTABSTOPS, static_cast<uintptr_t>(appliedCount_),
            appliedCount_ > 0 ? reinterpret_cast<intptr_t>(dialogStops_.data()) : 0);
    // Has to come last: item widths are measured with appliedCount_ and pixelStops_ as just set.
    tlResetHorizontalExtent();
}

// Horizontal extent.

int TZivCustomListBox::tlGetItemWidth(int index) {
    fw::Canvas& canvas = GetCanvas();
    canvas.SetFont(GetFont());
    const std::string text = Item(index);
    if (appliedCount_ > 0) {
        // Only the first appliedCount_ elements count; those behind them may be left from a longer
        // set of stops.
        const std::vector<int> stops(pixelStops_.begin(), pixelStops_.begin() + appliedCount_);
        return canvas.TabbedTextExtent(text, stops).Width;
    }
    return canvas.TextWidth(text);
}

int TZivCustomListBox::WidestItem() {
    int widest = 0;
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        widest = std::max(widest, tlGetItemWidth(i));
    }
    return widest;
}

// Measures every item on each call, so its cost grows with the length of the list.
void TZivCustomListBox::tlResetHorizontalExtent() {
    if (!horizontalScroll_ || !HandleAllocated()) {
        return;
    }
    Perform(fw::LB_SETHORIZONTALEXTENT, static_cast<uintptr_t>(WidestItem() + kExtentSlack), 0);
}

// The attached label.

TZivAttachedLabel* TZivCustomListBox::GetAttachedLabel() const {
    return TZivLabelHost::AttachedLabel(labelInfo_);
}

void TZivCustomListBox::LabelAttach(bool value) {
    // A list box without a name still gives its label one, "ListBoxLabel"; one named "Files" gives
    // "FilesLabel".
    TZivLabelHost::Attach(*this, labelInfo_, value, Name().empty() ? "ListBoxLabel" : Name() + "Label",
                          [this] { PositionLabel(); });
}

void TZivCustomListBox::PositionLabel() {
    TZivLabelHost::Place(*this, labelInfo_, labelBelow_);
}

void TZivCustomListBox::SetBounds(int left, int top, int width, int height) {
    fw::ListBox::SetBounds(left, top, width, height);
    TZivLabelHost::HostMoved(*this, nullptr);
}

// Messages.

void TZivCustomListBox::WndProc(fw::Message& message) {
    // A true result means the label host has dealt with the message completely, and the list box
    // must not see it again.
    if (TZivLabelHost::HandleMessage(
            *this, labelInfo_, message, [this] { PositionLabel(); }, labelBelow_)) {
        return;
    }
    switch (message.Msg) {
    case fw::LB_ADDSTRING:
    case fw::LB_DELETESTRING:
        // The list box handles the message first, so that the extent is measured over the items as
        // they are afterwards.
        fw::ListBox::WndProc(message);
        if (horizontalScroll_) {
            tlResetHorizontalExtent();
        }
        return;
    case fw::CM_FONTCHANGED:
        fw::ListBox::WndProc(message);
        // The stops in pixels follow the font's average character width.
        if (!Loading() && HandleAllocated()) {
            tlSetTabStops();
        }
        return;
    case fw::CM_VISIBLECHANGED:
        fw::ListBox::WndProc(message);
        TZivLabelHost::VisibilityChanged(*this, labelInfo_);
        return;
    case fw::WM_NCHITTEST:
        // In design mode the hit test bypasses the list box's own handling and goes straight to
        // the default handler.
        if (Designing()) {
            DefaultHandler(message);
        } else {
            fw::ListBox::WndProc(message);
        }
        return;
    default:
        fw::ListBox::WndProc(message);
        return;
    }
}

} // namespace kx::widgets
