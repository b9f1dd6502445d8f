#pragma once

#include "framework/WinControl.h"

// A control of class Control that hands out the window parameters it asks for, for tests that check them.
namespace kx::test {

template <class Control> class ParamsProbe : public Control {
public:
    using Control::Control;

    fw::CreateParamsRec Params() {
        fw::CreateParamsRec params;
        this->CreateParams(params);
        return params;
    }
};

} // namespace kx::test
