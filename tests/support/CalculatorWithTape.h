/*
 * Sets up, afresh for each test, a shown form with a calculator whose tape is switched on, and
 * counts beeps in place of sounding them. Key states are reset and the beep handler swapped before
 * the form exists on screen, so beeps raised during setup are counted too.
 */
#pragma once

#include "app/widgets/controls/ZivCalculator.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Input.h"

#include <gtest/gtest.h>

// A calculator showing its tape on a real form offscreen, its beeps counted instead of sounded.
namespace kx::test {

class CalculatorWithTape : public ::testing::Test {
protected:
    CalculatorWithTape(int formWidth, int formHeight) {
        fw::ResetKeyStates();
        previousBeep = fw::SetBeepHandler([this](uint32_t) { ++beeps; });
        form.SetBounds(0, 0, formWidth, formHeight);
        calc = fw::Create<widgets::TZivCalculator>(&form);
        calc->SetParent(&form);
        calc->SetOptions(calc->Options() | widgets::CalcOptionBit(widgets::TZivCalculatorOption::coShowTape));
        calc->SetBounds(10, 10, 260, 360);
        form.Show();
        fw::ProcessMessages();
    }
    // The installed handler captures this, so it must be replaced before the fixture's memory
    // goes.
    ~CalculatorWithTape() override { fw::SetBeepHandler(previousBeep); }

    fw::Form form{nullptr};
    widgets::TZivCalculator* calc = nullptr;
    int beeps = 0;
    fw::BeepHandler previousBeep;
};

} // namespace kx::test
