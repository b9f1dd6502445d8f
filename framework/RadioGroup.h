#pragma once

#include "framework/StringList.h"
#include "framework/WinControl.h"

#include <string>

// A radio group: a framed box with its caption in the top edge and one round button per item, in Columns
// columns; exactly the ItemIndex-th button is on (none for -1). A click on a button, or an arrow key while
// the group has the focus, moves the choice and raises OnClick (round from the last item to the first); so
// does Alt with an item's "&"-marked character, and Space while no item is chosen (it chooses the first). Setting
// ItemIndex in code raises no OnClick. A disabled group greys its caption and buttons and takes no clicks or keys, but
// ItemIndex can still be set and read.
namespace kx::fw {

class RadioGroup : public CustomControl {
public:
    explicit RadioGroup(Component* owner);
    ~RadioGroup() override;

    // The items' captions; changes show at once (an ItemIndex past the end becomes -1).
    StringList& Items() { return items_; }
    const StringList& Items() const { return items_; }
    int ItemIndex() const { return itemIndex_; }
    // -1 or an index of Items; any other index gives -1.
    void SetItemIndex(int index);
    int Columns() const { return columns_; }
    // Kept within 1 to 16; the items fill the columns one after the other, top to bottom.
    void SetColumns(int columns);
    // The rectangle of item Index's button and caption, in client coordinates.
    Rect ButtonRect(int index);

    void WndProc(Message& message) override;

protected:
    void Paint() override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, ShiftState shift) override;

private:
    void ItemsChanged(Object* sender);
    // The user chose item Index: it becomes ItemIndex and OnClick runs (nothing when it already was).
    void Choose(int index);
    // The item whose rectangle holds the point, or -1.
    int ItemAt(int x, int y);
    int CaptionHeight();

    StringList items_;
    int itemIndex_ = -1;
    int columns_ = 1;
};

} // namespace kx::fw
