#include "engine/devices/catalogue.hpp"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "engine/devices/detail/catalogue_files.hpp"

namespace qelva::devices {
namespace detail {
namespace {

template <class Model>
std::expected<Model, std::string> load_one(const EmbeddedFile& file) {
    const auto failed = [&](const std::string& why) { return "devices/" + std::string(file.name) + ": " + why; };
    auto model = Model::from_json(file.text);
    if (!model) return std::unexpected(failed(model.error().text()));
    if (model->id != file.id) {
        return std::unexpected(failed("the file's id '" + model->id + "' is not the id '" + std::string(file.id) +
                                      "' it was embedded under"));
    }
    if constexpr (std::is_same_v<Model, PrDevice>) {
        const bool same = std::ranges::equal(model->variants, file.variants,
                                             [](const Variant& v, std::string_view name) { return v.name == name; });
        if (!same) return std::unexpected(failed("the file's variants are not the ones it was embedded with"));
    }
    return std::move(*model);
}

template <class Model>
std::expected<std::vector<Model>, std::string> load_all(std::span<const EmbeddedFile> files) {
    std::vector<Model> models;
    models.reserve(files.size());
    for (const EmbeddedFile& file : files) {
        auto model = load_one<Model>(file);
        if (!model) return std::unexpected(std::move(model.error()));
        models.push_back(std::move(*model));
    }
    return models;
}

}  // namespace

std::expected<PrDevice, std::string> load_pr(const EmbeddedFile& file) { return load_one<PrDevice>(file); }

std::expected<ModbusDevice, std::string> load_modbus(const EmbeddedFile& file) {
    return load_one<ModbusDevice>(file);
}

std::expected<std::vector<PrDevice>, std::string> load_pr(std::span<const EmbeddedFile> files) {
    return load_all<PrDevice>(files);
}

std::expected<std::vector<ModbusDevice>, std::string> load_modbus(std::span<const EmbeddedFile> files) {
    return load_all<ModbusDevice>(files);
}

}  // namespace detail

namespace {

std::string& failure() {
    static std::string message;
    return message;
}

// The models of one list of built-in files. Each file is parsed and checked
// the first time its device is asked for, so that showing one device or its
// description does not pay for reading every other file. A slot is filled
// once and the storage never moves, so a model, once handed out, stays put
// and unchanged for the engine's life. Like the whole engine, the catalogue
// is used from one thread.
template <class Model>
class Shelf {
public:
    explicit Shelf(std::span<const detail::EmbeddedFile> files)
        : files_(files), models_(files.size()), loaded_(files.size(), false) {}

    const Model& model(std::size_t i) {
        if (!loaded_[i]) {
            auto model = detail::load_one<Model>(files_[i]);
            if (!model) {
                failure() = std::move(model.error());
                std::abort();
            }
            models_[i] = std::move(*model);
            loaded_[i] = true;
        }
        return models_[i];
    }

    std::span<const Model> all() {
        for (std::size_t i = 0; i < files_.size(); ++i) model(i);
        return models_;
    }

    // By the id each file was embedded under: only the file found is loaded.
    const Model* find(std::string_view id) {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (files_[i].id == id) return &model(i);
        }
        return nullptr;
    }

    std::optional<std::string_view> text(std::string_view id) const {
        for (const auto& file : files_) {
            if (file.id == id) return file.text;
        }
        return std::nullopt;
    }

private:
    std::span<const detail::EmbeddedFile> files_;
    std::vector<Model> models_;
    std::vector<bool> loaded_;
};

// Leaked on purpose: the catalogue lives as long as the engine, and no
// destructor then runs at exit while a flow may still point into it.
Shelf<PrDevice>& pr_shelf() {
    static auto* shelf = new Shelf<PrDevice>(detail::pr_files());
    return *shelf;
}

Shelf<ModbusDevice>& modbus_shelf() {
    static auto* shelf = new Shelf<ModbusDevice>(detail::modbus_files());
    return *shelf;
}

}  // namespace

std::span<const PrDevice> builtin() { return pr_shelf().all(); }

std::span<const ModbusDevice> builtin_modbus() { return modbus_shelf().all(); }

const PrDevice* by_id(std::string_view id) { return pr_shelf().find(id); }

const ModbusDevice* modbus_by_id(std::string_view id) { return modbus_shelf().find(id); }

std::optional<std::string_view> source_json(std::string_view id) {
    if (auto text = pr_shelf().text(id)) return text;
    return modbus_shelf().text(id);
}

const std::string& catalogue_failure() { return failure(); }

}  // namespace qelva::devices
