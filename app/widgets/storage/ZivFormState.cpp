#include "app/widgets/storage/ZivFormState.h"

namespace kx::widgets {

TZivAbstractState::TZivAbstractState(fw::Component* owner) : TZivComponent(owner) {}
TZivAbstractState::~TZivAbstractState() = default;
std::string TZivAbstractState::Section() const {
    return section_;
}
void TZivAbstractState::SetStorage(TZivAbstractStore* storage) {
    storage_ = storage;
}
fw::Form* TZivAbstractState::GetForm() const {
    return nullptr;
}
void TZivAbstractState::RestoreState() {}
void TZivAbstractState::SaveState() {}
void TZivAbstractState::RestoreEvents() {}
void TZivAbstractState::RestoreStatePrim() {}
void TZivAbstractState::SaveStatePrim() {}
void TZivAbstractState::DoOnRestoreState() {}
void TZivAbstractState::DoOnSaveState() {}
void TZivAbstractState::SetEvents() {}
void TZivAbstractState::Loaded() {
    TZivComponent::Loaded();
}
void TZivAbstractState::Notification(fw::Component* component, fw::Operation operation) {
    TZivComponent::Notification(component, operation);
}
void TZivAbstractState::FormCreate(fw::Object*) {}
void TZivAbstractState::FormCloseQuery(fw::Object*, bool&) {}
void TZivAbstractState::FormDestroy(fw::Object*) {}

std::string GetDefaultSection(fw::Component*) {
    return {};
}

TZivFormState::TZivFormState(fw::Component* owner) : TZivAbstractState(owner) {}
TZivFormState::~TZivFormState() = default;
void TZivFormState::ReadFormState(fw::Control*, const std::string&) {}
void TZivFormState::WriteFormState(fw::Control*, const std::string&) {}
void TZivFormState::UpdateFormState() {}
void TZivFormState::RestoreStatePrim() {}
void TZivFormState::SaveStatePrim() {}

TZivComponentState::TZivComponentState(fw::Component* owner) : TZivAbstractState(owner) {}
TZivComponentState::~TZivComponentState() = default;
void TZivComponentState::UpdateStoredProperties() {}
void TZivComponentState::RestoreStatePrim() {}
void TZivComponentState::SaveStatePrim() {}
void TZivComponentState::Loaded() {
    TZivAbstractState::Loaded();
}

TZivPersistentState::TZivPersistentState(fw::Component* owner) : TZivComponent(owner) {}
TZivPersistentState::~TZivPersistentState() = default;
void TZivPersistentState::SetStorage(TZivAbstractStore* storage) {
    storage_ = storage;
}
void TZivPersistentState::RestoreState(fw::Object*, const std::string&) {}
void TZivPersistentState::SaveState(fw::Object*, const std::string&) {}
void TZivPersistentState::Notification(fw::Component* component, fw::Operation operation) {
    TZivComponent::Notification(component, operation);
}

} // namespace kx::widgets
