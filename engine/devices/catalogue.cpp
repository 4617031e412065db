#include "engine/devices/catalogue.hpp"

#include <cstdlib>

#include "engine/devices/detail/catalogue_files.hpp"

namespace qelva::devices {
namespace detail {
namespace {

template <class Model>
std::expected<std::vector<Model>, std::string> load_all(std::span<const EmbeddedFile> files) {
    std::vector<Model> models;
    models.reserve(files.size());
    for (const auto& [name, text] : files) {
        auto model = Model::from_json(text);
        if (!model) return std::unexpected("devices/" + std::string(name) + ": " + model.error().text());
        models.push_back(std::move(*model));
    }
    return models;
}

}  // namespace

std::expected<std::vector<Device>, std::string> load_pr(std::span<const EmbeddedFile> files) {
    return load_all<Device>(files);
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

template <class T>
const std::vector<T>& or_stop(std::expected<std::vector<T>, std::string>&& loaded) {
    if (!loaded) {
        failure() = std::move(loaded.error());
        std::abort();
    }
    // Leaked on purpose: the catalogue lives as long as the engine, and no
    // destructor then runs at exit while a flow may still point into it.
    return *new std::vector<T>(std::move(*loaded));
}

}  // namespace

std::span<const Device> builtin() {
    static const std::vector<Device>& devices = or_stop(detail::load_pr(detail::pr_files()));
    return devices;
}

std::span<const ModbusDevice> builtin_modbus() {
    static const std::vector<ModbusDevice>& devices = or_stop(detail::load_modbus(detail::modbus_files()));
    return devices;
}

const Device* by_id(std::string_view id) {
    for (const Device& d : builtin())
        if (d.id == id) return &d;
    return nullptr;
}

const ModbusDevice* modbus_by_id(std::string_view id) {
    for (const ModbusDevice& d : builtin_modbus())
        if (d.id == id) return &d;
    return nullptr;
}

std::optional<std::string_view> source_json(std::string_view id) {
    auto pr = builtin();
    for (std::size_t i = 0; i < pr.size(); ++i)
        if (pr[i].id == id) return detail::pr_files()[i].second;
    auto modbus = builtin_modbus();
    for (std::size_t i = 0; i < modbus.size(); ++i)
        if (modbus[i].id == id) return detail::modbus_files()[i].second;
    return std::nullopt;
}

const std::string& catalogue_failure() { return failure(); }

}  // namespace qelva::devices
