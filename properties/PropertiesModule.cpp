// The extension module GNOME Files loads from its extension folder: one type that gives the properties view
// of a single local data file a "Summary" model and, when the file holds signatures, a "Digital Signatures"
// model. The pages are put together by the library's own page builder (files/PropertyPages.h); this file only
// speaks the file manager's interfaces.
//
// The file manager calls nautilus_module_initialize once with the module's type module, asks
// nautilus_module_list_types for the types to instantiate, and calls nautilus_module_shutdown before it lets
// the module go (it never unloads one while it runs). The library's process-wide state (its report language
// from the user's locale, its options) is started with the module and stopped with it, as loading and
// unloading the shared library does.
#include "api/LibraryApp.h"
#include "files/PropertyPages.h"

#include <gio/gio.h>
#include <glib-object.h>

extern "C" {
#include <nautilus-extension.h>
}

#include <memory>
#include <string>
#include <vector>

namespace {

struct DataFilePropertiesProvider {
    GObject parent;
};

struct DataFilePropertiesProviderClass {
    GObjectClass parentClass;
};

GType providerType = 0;

struct GFreeDeleter {
    void operator()(char* text) const { g_free(text); }
};

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// The local path of the one file selected; empty for a folder, for more files than one or none, and for a
// location without a local path (a remote share, the trash).
std::string SelectedPath(GList* files) {
    if (files == nullptr || files->next != nullptr || !NAUTILUS_IS_FILE_INFO(files->data)) {
        return {};
    }
    NautilusFileInfo* info = NAUTILUS_FILE_INFO(files->data);
    if (nautilus_file_info_is_directory(info)) {
        return {};
    }
    const std::unique_ptr<GFile, GObjectDeleter> location(nautilus_file_info_get_location(info));
    if (!location) {
        return {};
    }
    const std::unique_ptr<char, GFreeDeleter> path(g_file_get_path(location.get()));
    return path ? std::string(path.get()) : std::string();
}

NautilusPropertiesModel* ModelOfPage(const kx::PropertyPage& page) {
    const std::unique_ptr<GListStore, GObjectDeleter> items(g_list_store_new(NAUTILUS_TYPE_PROPERTIES_ITEM));
    for (const kx::PropertyRow& row : page.rows) {
        const std::unique_ptr<NautilusPropertiesItem, GObjectDeleter> item(
            nautilus_properties_item_new(row.name.c_str(), row.value.c_str()));
        g_list_store_append(items.get(), item.get());
    }
    return nautilus_properties_model_new(page.title.c_str(), G_LIST_MODEL(items.get()));
}

// The file manager's call: a new list of new models, which it takes over; null for none.
GList* GetModels(NautilusPropertiesModelProvider*, GList* files) {
    try {
        const std::string path = SelectedPath(files);
        if (path.empty()) {
            return nullptr;
        }
        const std::vector<kx::PropertyPage> pages = kx::BuildPropertyPages(path.c_str());
        GList* models = nullptr;
        for (const kx::PropertyPage& page : pages) {
            models = g_list_append(models, ModelOfPage(page));
        }
        return models;
    } catch (...) {
        // Nothing may cross into the file manager's C code: no pages.
        return nullptr;
    }
}

void InitProviderInterface(gpointer interface, gpointer) {
    static_cast<NautilusPropertiesModelProviderInterface*>(interface)->get_models = GetModels;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void nautilus_module_initialize(GTypeModule* module) {
    kx::StartLibrary();
    static const GTypeInfo typeInfo = {
        sizeof(DataFilePropertiesProviderClass),
        nullptr, // base_init
        nullptr, // base_finalize
        nullptr, // class_init
        nullptr, // class_finalize
        nullptr, // class_data
        sizeof(DataFilePropertiesProvider),
        0,       // n_preallocs
        nullptr, // instance_init
        nullptr, // value_table
    };
    providerType = g_type_module_register_type(module, G_TYPE_OBJECT, "KestralogixDataFilePropertiesProvider",
                                               &typeInfo, static_cast<GTypeFlags>(0));
    static const GInterfaceInfo providerInterface = {InitProviderInterface, nullptr, nullptr};
    g_type_module_add_interface(module, providerType, NAUTILUS_TYPE_PROPERTIES_MODEL_PROVIDER, &providerInterface);
}

__attribute__((visibility("default"))) void nautilus_module_shutdown(void) {
    kx::StopLibrary();
}

__attribute__((visibility("default"))) void nautilus_module_list_types(const GType** types, int* count) {
    static GType listed[1];
    listed[0] = providerType;
    *types = listed;
    *count = 1;
}

} // extern "C"
