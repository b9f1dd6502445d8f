#pragma once

#include "app/widgets/base/ZivAttachedLabel.h"
#include "app/widgets/base/ZivBorders.h"
#include "framework/ComboBox.h"
#include "framework/StringList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The set's combo box: owner-drawn items of variable height, with the recently chosen items repeated at the
// top of the list in their own colour and set off by a grey band, completion of a typed prefix after a key
// delay, optional Home and End selection of the first and last item, a flat hot-track look that the control
// paints itself, borders on chosen sides, an attached caption label and the set's after-enter and after-exit
// events. Its timers run in the form controller's timer pool.
//
// The items of the underlying combo box always hold the recent items first, then the regular items; List
// and ListIndex see the regular items alone.
namespace kx::widgets {

class TZivController;

enum class TZivComboStyle : uint8_t { ocsDropDown, ocsDropDownList };

// The two colours of the hot-track frame.
class TZivHTColors : public fw::Persistent {
public:
    TZivHTColors();
    ~TZivHTColors() override;
    void Assign(const fw::Persistent& source) override;
    fw::Color Highlight() const { return highlight_; }
    void SetHighlight(fw::Color value) { highlight_ = value; }
    fw::Color Shadow() const { return shadow_; }
    void SetShadow(fw::Color value) { shadow_ = value; }

private:
    fw::Color highlight_ = fw::clBtnHighlight;
    fw::Color shadow_ = fw::clBtnShadow;
};

// The recently chosen items, most recent first, with their objects.
class TZivMRUList : public fw::Object {
public:
    TZivMRUList();
    ~TZivMRUList() override;

    int32_t MaxItems() const { return maxItems_; }
    void SetMaxItems(int32_t value);
    fw::StringList& Items() { return items_; }
    const fw::StringList& Items() const { return items_; }

    // S goes to the top: moved there when present (no trimming), else inserted and the list trimmed.
    void NewItem(const std::string& s, fw::Object* obj);
    bool RemoveItem(const std::string& s);
    void Shrink();
    void Clear();

private:
    int32_t maxItems_ = 3;
    fw::StringList items_;
};

using TZivMouseWheelEvent =
    std::function<void(fw::Object* sender, fw::ShiftState shift, int32_t wheelDelta, int32_t x, int32_t y)>;

class TZivBaseComboBox : public fw::CustomComboBox {
public:
    // The key code KeyDown takes as "complete the text now" (the auto-search timer's).
    static constexpr uint16_t kCompletionKey = 9999;

    explicit TZivBaseComboBox(fw::Component* owner);
    ~TZivBaseComboBox() override;

    // ---- items --------------------------------------------------------------------------------------------
    int32_t AddItem(const std::string& s, fw::Object* obj);
    void InsertItem(int32_t index, const std::string& s, fw::Object* obj);
    void RemoveItem(const std::string& s);
    void AssignItems(const fw::StringList& source);
    void ClearItems();
    void ClearMRUList();
    // The regular items (the recent part left out); the same list object is refilled on each call.
    fw::StringList& List();
    int32_t ListIndex() const;
    void SetListIndex(int32_t index);
    void AddItemToMRUList(int32_t index);
    void UpdateMRUList();
    void UpdateMRUListModified();
    TZivMRUList& MRUList() const { return *mruList_; }
    // How many recent items stand at the top of the items now.
    int32_t MRUCount() const;

    // ---- properties ---------------------------------------------------------------------------------------
    bool AutoSearch() const { return autoSearch_; }
    void SetAutoSearch(bool value) { autoSearch_ = value; }
    TZivBorders& Borders() const { return *borders_; }
    TZivController* Controller() const { return controller_; }
    void SetController(TZivController* value);
    // -1 = the system's width. (Hides the framework box's own, which this one drives.)
    int32_t DroppedWidth() const { return droppedWidth_; }
    void SetDroppedWidth(int32_t value);
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool value);
    bool HotTrackBorder() const { return htBorder_; }
    void SetHTBorder(bool value);
    TZivHTColors& HotTrackColors() const { return *htColors_; }
    void SetHTColors(const TZivHTColors& value);
    int32_t KeyDelay() const { return keyDelay_; }
    void SetKeyDelay(int32_t value);
    // The items' height; the framework box gets it + 3. (Hides the framework box's own.)
    int32_t ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int32_t value);
    TZivLabelInfo& LabelInfo() const { return *labelInfo_; }
    fw::Color MRUListColor() const { return mruListColor_; }
    void SetMRUListColor(fw::Color value) { mruListColor_ = value; }
    int32_t MRUListCount() const { return mruListCount_; }
    void SetMRUListCount(int32_t value);
    // (Hides the framework box's own, which the window parameters decide.)
    TZivComboStyle Style() const { return style_; }
    void SetOcbStyle(TZivComboStyle value);
    bool StandardHomeEnd() const { return standardHomeEnd_; }
    void SetStandardHomeEnd(bool value) { standardHomeEnd_ = value; }
    std::string About() const { return "v3.08"; }
    void SetAbout(const std::string&) {}
    TZivAttachedLabel* GetAttachedLabel() const;
    // The pointer is over the control (hot-track look).
    bool Hot() const { return hot_; }

    void SetBounds(int left, int top, int width, int height) override;
    void WndProc(fw::Message& message) override;

    fw::NotifyEvent AfterEnter;
    fw::NotifyEvent AfterExit;
    fw::NotifyEvent OnSelectionChange;
    TZivMouseWheelEvent OnMouseWheel;

protected:
    virtual void SelectionChanged();
    virtual void DoOnMouseWheel(fw::ShiftState shift, int32_t wheelDelta, int32_t x, int32_t y);

    void Loaded() override;
    void Notification(fw::Component* component, fw::Operation operation) override;
    void CreateParams(fw::CreateParamsRec& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void PaintWindow(fw::Canvas& canvas) override;
    void DrawItem(int index, const fw::Rect& rect, uint32_t state) override;
    void MeasureItem(int index, int& height) override;
    void KeyDown(uint16_t& key, fw::ShiftState shift) override;
    void DoExit() override;

    // Rebuilds the recent part of the items, assuming it held Count entries.
    void MRUListUpdate(int32_t count);
    void RecalcHeight();
    void PaintBorders();
    // Any border changed: the hot-track look gives way to the borders (or comes back without them).
    virtual void BorderChanged(fw::Object* sender);

private:
    // The first item beginning with Text, searching after the recent part and wrapping round; -1 for none.
    int FindPrefix(const std::string& text) const;
    // The item equal to Text, searching after Start and wrapping round; -1 for none.
    int FindExact(const std::string& text, int start) const;
    void TimerEvent(fw::Object* sender, int32_t handle, uint32_t interval, int32_t elapsedTime);
    void HotTimerEvent(fw::Object* sender, int32_t handle, uint32_t interval, int32_t elapsedTime);
    void StartHotTimer(uint32_t interval);
    void StopTimers();
    void SetHot();
    // Paints the whole face in the hot-track look.
    void PaintHotTrack();
    void LabelAttach(bool value);
    void PositionLabel();

    std::unique_ptr<TZivLabelInfo> labelInfo_;
    std::unique_ptr<fw::StringList> list_;
    std::unique_ptr<TZivMRUList> mruList_;
    std::unique_ptr<TZivBorders> borders_;
    std::unique_ptr<TZivHTColors> htColors_;
    TZivController* controller_ = nullptr;
    bool autoSearch_ = true;
    int32_t droppedWidth_ = -1;
    bool hotTrack_ = false;
    bool htBorder_ = true;
    int32_t keyDelay_ = 500;
    int32_t itemHeight_ = 0;
    fw::Color mruListColor_ = fw::clWindow;
    int32_t mruListCount_ = 3;
    TZivComboStyle style_ = TZivComboStyle::ocsDropDown;
    bool standardHomeEnd_ = true;
    int32_t savedItemIndex_ = -1;
    int32_t dropDownIndex_ = -1;
    int32_t searchTimer_ = -1;
    int32_t hotTimer_ = -1;
    bool hot_ = false;
    bool hasFocus_ = false;
    bool lastKeyBackspace_ = false;
    bool paintingEdit_ = false;
    bool inHotTimer_ = false;
};

// The combo box as forms use it: the base's properties published.
class TZivComboBox : public TZivBaseComboBox {
public:
    explicit TZivComboBox(fw::Component* owner);
    ~TZivComboBox() override;
};

} // namespace kx::widgets
