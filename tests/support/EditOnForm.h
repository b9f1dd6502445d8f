#pragma once

#include "framework/Application.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QLineEdit>
#include <QString>
#include <QtTest/QTest>
#include <gtest/gtest.h>

// Two single-line edits on a real form offscreen, with the keys and focus moves tests give them.
namespace kx::test {

class EditOnForm : public ::testing::Test {
protected:
    // The first edit at the top of the form, the second one OtherTop pixels down; the form is not shown yet,
    // so a test can hook events first and then call ShowForm.
    explicit EditOnForm(int otherTop) {
        fw::ResetKeyStates();
        form.SetBounds(0, 0, 320, 200);
        edit = Make(10);
        other = Make(otherTop);
    }

    void ShowForm() {
        form.Show();
        fw::ProcessMessages();
    }

    fw::Edit* Make(int top) {
        auto* made = fw::Create<fw::Edit>(&form);
        made->SetParent(&form);
        made->SetBounds(10, top, 150, 22);
        return made;
    }

    QWidget* Peer(fw::Edit& e) { return fw::qt::PeerOf(e.Handle()); }
    QLineEdit* Editor(fw::Edit& e) { return Peer(e)->findChild<QLineEdit*>(); }

    void Focus(fw::Edit& e) {
        e.SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), e.Handle());
    }

    void Type(fw::Edit& e, const QString& text) {
        QTest::keyClicks(Peer(e), text);
        fw::ProcessMessages();
    }

    void Key(fw::Edit& e, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Peer(e), key, modifiers);
        fw::ProcessMessages();
    }

    fw::Form form{nullptr};
    fw::Edit* edit = nullptr;
    fw::Edit* other = nullptr;
};

} // namespace kx::test
