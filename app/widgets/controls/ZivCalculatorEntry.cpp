#include "app/widgets/controls/ZivCalculator.h"

namespace kx::widgets {

void TZivCustomCalculator::PressButton(TZivCalculatorButton) {}
void TZivCustomCalculator::PushOperand(long double) {}
void TZivCustomCalculator::SetDisplay(long double value) {
    displayValue_ = value;
}
void TZivCustomCalculator::SetDisplayStr(const std::string& s) {
    displayStr_ = s;
}
long double TZivCustomCalculator::GetOperand() const {
    return engine_->TopOperand();
}
void TZivCustomCalculator::SetOperand(long double) {}
long double TZivCustomCalculator::GetMemory() const {
    return engine_->Memory();
}
void TZivCustomCalculator::SetMemory(long double value) {
    engine_->SetMemory(value);
}
int32_t TZivCustomCalculator::GetDecimals() const {
    return engine_->Decimals();
}
void TZivCustomCalculator::SetDecimals(int32_t value) {
    engine_->SetDecimals(value);
}
std::string TZivCustomCalculator::cFormatString(long double) const {
    return {};
}
void TZivCustomCalculator::cSetDisplayString(const std::string&) {}
void TZivCustomCalculator::cDisplayError() {}
void TZivCustomCalculator::cClearAll() {}
void TZivCustomCalculator::cEvaluate(TZivCalculatorButton) {}
void TZivCustomCalculator::EntryStep(TZivCalculatorButton) {}

} // namespace kx::widgets
