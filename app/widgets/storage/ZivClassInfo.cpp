#include "app/widgets/storage/ZivClassInfo.h"

#include "app/widgets/base/ZivCollection.h"
#include "app/widgets/base/ZivComponent.h"
#include "app/widgets/controls/ZivSlider.h"
#include "app/widgets/storage/ZivAbstractStore.h"
#include "app/widgets/storage/ZivFormState.h"
#include "app/widgets/storage/ZivStores.h"
#include "framework/TypeInfo.h"

#include <mutex>

namespace kx::widgets {

namespace {

// The framework's table of the first of these class names that has one, or null.
const fw::ClassInfo* FrameworkBase(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (const fw::ClassInfo* info = fw::FindClassInfo(name)) {
            return info;
        }
    }
    return nullptr;
}

fw::ClassInfo Table(const char* className, const fw::ClassInfo* parent, std::vector<fw::PropInfo> properties) {
    fw::ClassInfo info;
    info.ClassName = className;
    info.Parent = parent;
    info.Properties = std::move(properties);
    return info;
}

// A property holding a reference to a store (not owned): read and set as the object itself. It is not
// stored: the store is another component with settings of its own, and filing a state's properties must
// neither write the store's key or file name into the settings nor change them from there while the store
// is open.
template <class C> fw::PropInfo StorageProp() {
    fw::PropInfo info = fw::ObjectProp<C>(fw::ClassType("TZivAbstractStore"), "Storage",
                                          [](C& state) -> fw::Object* { return state.Storage(); });
    info.Stored = false;
    info.SetObject = [](fw::Object& object, fw::Object* value) {
        auto* store = dynamic_cast<TZivAbstractStore*>(value);
        if (value && !store) {
            throw fw::EPropertyError("Storage must be a settings store");
        }
        fw::detail::CastForProperty<C>(object, "Storage").SetStorage(store);
    };
    return info;
}

template <class C> fw::PropInfo ActiveProp() {
    return fw::OrdinalProp<C>(fw::BooleanType(), "Active", &C::Active, &C::SetActive);
}

template <class C> fw::PropInfo SectionProp() {
    return fw::StringProp<C>("Section", &C::Section, &C::SetSection);
}

void RegisterTables() {
    const fw::ClassInfo* component =
        fw::RegisterClassInfo<TZivComponent>(Table("TZivComponent", FrameworkBase({"Component"}), {}));
    fw::RegisterClassInfo<TZivCollection>(Table("TZivCollection", FrameworkBase({"Persistent"}), {}));

    // The stores.
    const fw::ClassInfo* store = fw::RegisterClassInfo<TZivAbstractStore>(Table("TZivAbstractStore", component, {}));
    const fw::TypeInfo* registryRoot = fw::EnumerationType("TZivRegistryRoot", {"rrCurrentUser", "rrLocalMachine"});
    fw::RegisterClassInfo<TZivRegistryStore>(Table(
        "TZivRegistryStore", store,
        {fw::StringProp<TZivRegistryStore>("KeyName", &TZivRegistryStore::GetKeyName, &TZivRegistryStore::SetKeyName),
         fw::OrdinalProp<TZivRegistryStore>(registryRoot, "RegistryRoot", &TZivRegistryStore::RegistryRoot,
                                            &TZivRegistryStore::SetRegistryRoot)}));
    fw::RegisterClassInfo<TZivIniFileStore>(
        Table("TZivIniFileStore", store,
              {fw::StringProp<TZivIniFileStore>("IniFileName", &TZivIniFileStore::GetIniFileName,
                                                &TZivIniFileStore::SetIniFileName),
               fw::OrdinalProp<TZivIniFileStore>(fw::BooleanType(), "UseExeDir", &TZivIniFileStore::UseExeDir,
                                                 &TZivIniFileStore::SetUseExeDir)}));
    fw::RegisterClassInfo<TZivVirtualStore>(Table("TZivVirtualStore", store, {}));

    // The state components. The published order puts Options and StoredProperties among the properties all
    // states share, so each class lists all of its own; their events are not persisted and left out.
    const fw::ClassInfo* state = fw::RegisterClassInfo<TZivAbstractState>(Table("TZivAbstractState", component, {}));
    const fw::TypeInfo* option = fw::EnumerationType(
        "TZivFormStateOption", {"fsState", "fsPosition", "fsNoSize", "fsColor", "fsActiveControl", "fsDefaultMonitor"});
    fw::RegisterClassInfo<TZivFormState>(
        Table("TZivFormState", state,
              {ActiveProp<TZivFormState>(),
               fw::OrdinalProp<TZivFormState>(fw::SetType("TZivFormStateOptions", option), "Options",
                                              &TZivFormState::Options, &TZivFormState::SetOptions),
               SectionProp<TZivFormState>(), StorageProp<TZivFormState>()}));
    fw::RegisterClassInfo<TZivComponentState>(
        Table("TZivComponentState", state,
              {ActiveProp<TZivComponentState>(), SectionProp<TZivComponentState>(), StorageProp<TZivComponentState>(),
               fw::ObjectProp<TZivComponentState>(
                   fw::ClassType("StringList"), "StoredProperties",
                   [](TZivComponentState& state) -> fw::Object* { return &state.StoredProperties(); })}));
    fw::RegisterClassInfo<TZivPersistentState>(
        Table("TZivPersistentState", component, {StorageProp<TZivPersistentState>()}));

    // The slider's range and value, as doubles; the range comes first so that a loaded position fits it.
    const fw::TypeInfo* doubleType = fw::DoubleType();
    const fw::ClassInfo* slider = fw::RegisterClassInfo<TZivCustomSlider>(
        Table("TZivCustomSlider", FrameworkBase({"CustomControl", "WinControl", "Control"}), {}));
    fw::RegisterClassInfo<TZivSlider>(
        Table("TZivSlider", slider,
              {fw::FloatProp<TZivSlider>(doubleType, "Max", &TZivSlider::Max, &TZivSlider::SetRangeHi),
               fw::FloatProp<TZivSlider>(doubleType, "Min", &TZivSlider::Min, &TZivSlider::SetRangeLo),
               fw::FloatProp<TZivSlider>(doubleType, "Position", &TZivSlider::Position, &TZivSlider::SetPosition),
               fw::FloatProp<TZivSlider>(doubleType, "Step", &TZivSlider::Step, &TZivSlider::SetStep)}));
}

} // namespace

void RegisterZivClassInfo() {
    static std::once_flag once;
    std::call_once(once, RegisterTables);
}

} // namespace kx::widgets
