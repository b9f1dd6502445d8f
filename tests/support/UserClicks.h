#pragma once

// Clicks made as a user makes them: through the Qt window of the control, so that the control's own event
// handling runs.
#include "framework/Application.h"
#include "framework/ComboBox.h"
#include "framework/StatusBar.h"
#include "framework/WinControl.h"
#include "framework/qt/Peer.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace kx::test {

// Drops the combo box's list and clicks item Index in it, as a user chooses an item.
inline void ChooseComboItem(fw::CustomComboBox& combo, int index) {
    ASSERT_GE(index, 0);
    combo.SetDroppedDown(true);
    fw::ProcessMessages();
    ASSERT_TRUE(combo.DroppedDown());
    QWidget* list = fw::qt::PeerOf(combo.ListHandle());
    ASSERT_NE(list, nullptr);
    int top = 0;
    for (int i = 0; i < index; ++i) {
        top += combo.ItemHeightOf(i);
    }
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(10, top + combo.ItemHeightOf(index) / 2));
    fw::ProcessMessages();
}

// A left click at a point of a control's window, with the keys held. The release is queued before the press:
// a control may track the mouse from the press until the release comes.
inline void ClickAt(fw::WinControl& control, QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* widget = fw::qt::PeerOf(control.Handle());
    ASSERT_NE(widget, nullptr);
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, point, widget->mapToGlobal(point),
                                                        Qt::LeftButton, Qt::NoButton, modifiers));
    QTest::mousePress(widget, Qt::LeftButton, modifiers, point);
    fw::ProcessMessages();
}

// A left click in the middle of a panel of the status bar, through the status bar's window.
inline void ClickStatusPanel(fw::StatusBar& bar, int panelIndex) {
    const fw::Rect panel = bar.PanelRect(panelIndex);
    QWidget* widget = fw::qt::PeerOf(bar.Handle());
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                      QPoint((panel.Left + panel.Right) / 2, (panel.Top + panel.Bottom) / 2));
}

} // namespace kx::test
