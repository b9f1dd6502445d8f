#pragma once

#include "framework/WinControl.h"
#include "framework/qt/Peer.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

// The Qt scroll bars behind a control's window, for tests that press on their parts.
namespace kx::test {

// The control's scroll bar of that orientation, or null when its window shows none.
inline QScrollBar* ScrollBarOf(fw::WinControl& control, Qt::Orientation orientation) {
    for (QScrollBar* bar : fw::qt::PeerOf(control.Handle())->findChildren<QScrollBar*>()) {
        if (bar->orientation() == orientation) {
            return bar;
        }
    }
    return nullptr;
}

// Where a part of the bar (arrow, page area, thumb) lies, in the bar's own coordinates.
inline QRect ScrollBarPart(QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal) {
        option.state |= QStyle::State_Horizontal;
    }
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

} // namespace kx::test
