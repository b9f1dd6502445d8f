#include "app/widgets/controls/ZivCalcEngine.h"

namespace kx::widgets {

TZivCalculatorOperation CalcButtontoOperation(TZivCalculatorButton) {
    return TZivCalculatorOperation::coNone;
}

const std::string& CalcDisplayString(TZivCalculatorButton) {
    static const std::string blank = "   ";
    return blank;
}

TZivCustomCalculatorEngine::TZivCustomCalculatorEngine() = default;
TZivCustomCalculatorEngine::~TZivCustomCalculatorEngine() = default;

void TZivCustomCalculatorEngine::ClearAll() {}
void TZivCustomCalculatorEngine::PushOperand(long double) {}
long double TZivCustomCalculatorEngine::PopOperand() {
    return 0;
}

TZivCalculatorEngine::TZivCalculatorEngine() = default;
TZivCalculatorEngine::~TZivCalculatorEngine() = default;

void TZivCalculatorEngine::AddOperand(long double, TZivCalculatorOperation) {}
bool TZivCalculatorEngine::AddOperation(TZivCalculatorOperation) {
    return false;
}

} // namespace kx::widgets
