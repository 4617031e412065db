/*
 * Builds the editable parameters of a configuration and the field views the rest of the rules
 * read. build_field turns each offered field of a writable block into a ParamField with its kind,
 * options, divisor, unit and display-unit value. Each ParamField is filed into its declared group
 * or "general". Parameters keeps those groups plus fields_, a flat list of pointers into them that
 * index rebuilds after every construction and copy. current, shown and changed look values up
 * through that list, preferring pending edits.
 */
#include "engine/rules/parameters.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qelva::rules {

namespace {

const devices::Label general_title{"Allgemein", "General"};

template <class T>
std::optional<T> by_field_lookup(const devices::ByField<T>& rule, const nlohmann::json& document,
                                 std::string_view block) {
    // The referenced field sits in the rule's own block when it names one, else in the field's
    // block.
    const auto raw = raw_number(document_value(document, rule.block.value_or(std::string(block)), rule.field));
    // Only a whole number from 0 to 2^32−1 selects an entry: 2.0 looks up 2, while 2.5, −1 or a
    // missing value fall back.
    if (raw && *raw >= 0 && *raw <= 0xFFFFFFFF && std::trunc(*raw) == *raw) {
        auto hit = rule.values.find(static_cast<std::uint32_t>(*raw));
        if (hit != rule.values.end()) return hit->second;
    }
    return rule.fallback;
}

double divisor_of(const FieldFacts& field, const nlohmann::json& document, std::string_view block) {
    if (!field.ui->divisor) return 1;
    // A divisor of zero becomes 1, so later divisions by it stay defined.
    if (const auto* fixed = std::get_if<std::uint32_t>(&*field.ui->divisor)) return *fixed > 0 ? *fixed : 1;
    const auto hit = by_field_lookup(std::get<devices::ByField<std::uint32_t>>(*field.ui->divisor), document, block);
    return hit && *hit > 0 ? *hit : 1;
}

std::optional<std::string> unit_text(const std::optional<EditValue>& value) {
    const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
    if (!text) return std::nullopt;
    // Surrounding blanks and line breaks are cut; an all-blank text gives no unit.
    const auto first = text->find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    const auto last = text->find_last_not_of(" \t\r\n");
    return text->substr(first, last - first + 1);
}

std::optional<std::string> unit_of(const FieldFacts& field, const nlohmann::json& document, std::string_view block) {
    if (!field.ui->unit) return std::nullopt;
    const auto& unit = *field.ui->unit;
    if (const auto* text = std::get_if<std::string>(&unit)) return *text;
    if (const auto* from = std::get_if<devices::UnitFromField>(&unit)) {
        return unit_text(plain_value(document_value(document, from->block.value_or(std::string(block)), from->field)));
    }
    // The remaining alternative is a by-field rule, looked up the same way as a divisor rule.
    return by_field_lookup(std::get<devices::ByField<std::string>>(unit), document, block);
}

std::optional<FieldRef> unit_from_of(const FieldFacts& field, std::string_view block) {
    if (!field.ui->unit) return std::nullopt;
    const auto* from = std::get_if<devices::UnitFromField>(&*field.ui->unit);
    if (!from) return std::nullopt;
    return FieldRef{from->block.value_or(std::string(block)), from->field};
}

std::optional<UnitBy> unit_by_of(const FieldFacts& field, const BlockFacts& block) {
    if (!field.ui->unit) return std::nullopt;
    const auto* rule = std::get_if<devices::ByField<std::string>>(&*field.ui->unit);
    // A unit that follows another block's field does not change while this block is edited.
    if (!rule || rule->block) return std::nullopt;
    const FieldFacts* ref = block.field(rule->field);
    if (!ref || !ref->values) return std::nullopt;
    UnitBy out{rule->field, {}, rule->fallback};
    for (const auto& [raw, name] : *ref->values) {
        // Keyed by value name, not raw number; a raw value without a unit in the rule is left out
        // of the map.
        if (auto unit = rule->values.find(raw); unit != rule->values.end()) out.units[name] = unit->second;
    }
    return out;
}

Kind kind_of(const FieldFacts& field, const nlohmann::json* value) {
    // Order matters: declared values make an enumeration even when the type says otherwise, and a
    // boolean document value makes a flag whatever the type; anything else, floats included, is a
    // number.
    if (field.type == "enum" || field.values) return Kind::enumeration;
    if (field.type == "bool" || (value && value->is_boolean())) return Kind::boolean;
    if (field.type == "ascii") return Kind::text;
    return Kind::number;
}

// Parameters are the labelled fields a person sets: not hidden or secret, not
// raw bytes, not the identity, and present in the document.
bool offered(const Description& description, const FieldFacts& field, const nlohmann::json* value) {
    if (!*field.label) return false;
    if (field.ui->hidden || field.secret) return false;
    if (field.type == "bytes" || field.type == "raw") return false;
    if (description.is_identity(field.id)) return false;
    // A null value in the document counts as absent.
    return value && !value->is_null();
}

ParamField build_field(const nlohmann::json& document, const BlockFacts& block, const FieldFacts& field) {
    const nlohmann::json* raw = document_value(document, block.id, field.id);
    ParamField p;
    p.block = block.id;
    p.id = field.id;
    // A field without label shows its id in both languages.
    p.label = *field.label ? **field.label : devices::Label{std::string(field.id), std::string(field.id)};
    p.kind = kind_of(field, raw);
    if (p.kind == Kind::enumeration) {
        // Options follow value_order; a name without a label is made readable by name_label.
        for (const auto& name : field.ui->value_order) {
            auto label = field.ui->value_labels.find(name);
            if (label != field.ui->value_labels.end()) {
                p.options.push_back({name, label->second});
            } else {
                const std::string readable = name_label(name);
                p.options.push_back({name, {readable, readable}});
            }
        }
    }
    p.max_length = field.max_length;
    p.divisor = divisor_of(field, document, block.id);
    if (field.range) {
        // e.g. range 0..10000 with scale 1 and divisor 100 gives display limits 0..100.
        const double limit = static_cast<double>(field.scale) * p.divisor;
        p.min = tidy(field.range->min / limit);
        p.max = tidy(field.range->max / limit);
    }
    p.unit = unit_of(field, document, block.id);
    p.unit_by = unit_by_of(field, block);
    p.unit_from = unit_from_of(field, block.id);
    p.read_only = field.read_only;
    p.safety = field.safety_related;
    p.visible_if = field.ui->visible_if;
    p.value = plain_value(raw).value_or(EditValue{});
    // The document value is divided into display units: 1234 with divisor 10 becomes 123.4; texts
    // and flags stay as they are.
    if (auto* n = std::get_if<double>(&p.value); n && p.divisor != 1) *n = tidy(*n / p.divisor);
    return p;
}

}  // namespace

std::optional<ParamField> field_view(const Description& description, const nlohmann::json& document,
                                     std::string_view block, std::string_view id) {
    const BlockFacts* b = description.block(block);
    const FieldFacts* f = b ? b->field(id) : nullptr;
    if (!f) return std::nullopt;
    return build_field(document, *b, *f);
}

std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::enumeration: return "enum";
        case Kind::boolean: return "bool";
        case Kind::text: return "text";
        case Kind::number: return "number";
    }
    // Reached only for a value outside the four enumerators.
    return "number";
}

std::string field_key(std::string_view block, std::string_view id) {
    std::string key(block);
    key += '.';
    key += id;
    return key;
}

std::string name_label(std::string_view name) {
    std::string out(name);
    std::ranges::replace(out, '_', ' ');
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

Parameters::Parameters(Description description, nlohmann::json document)
    : description_(std::move(description)), document_(std::move(document)) {
    const auto& declared = description_.groups();
    std::vector<ParamGroup> groups;
    for (const auto& g : declared) groups.push_back({g.id, g.label, {}});
    // Fields whose group is undeclared or missing land here; this group comes after all declared
    // ones.
    ParamGroup general{"general", general_title, {}};
    for (const BlockFacts& block : description_.blocks()) {
        if (!block.writable) continue;
        for (const FieldFacts& field : block.fields) {
            if (!offered(description_, field, document_value(document_, block.id, field.id))) continue;
            ParamField p = build_field(document_, block, field);
            // A field without a group never matches, so it goes to general.
            auto target = std::ranges::find_if(groups, [&](const ParamGroup& g) {
                return field.ui->group && g.key == *field.ui->group;
            });
            (target != groups.end() ? target->fields : general.fields).push_back(std::move(p));
        }
    }
    // Declared groups with no offered field are dropped; the rest keep their declared order.
    for (auto& g : groups) {
        if (!g.fields.empty()) groups_.push_back(std::move(g));
    }
    if (!general.fields.empty()) groups_.push_back(std::move(general));
    // Pointers are taken only now, once groups_ no longer grows.
    index();
}

Parameters::Parameters(const Parameters& other)
    : description_(other.description_), document_(other.document_), groups_(other.groups_) {
    // The copied fields_ would point into other's groups, so the index is rebuilt over this copy's
    // own groups.
    index();
}

Parameters& Parameters::operator=(const Parameters& other) {
    if (this != &other) {
        description_ = other.description_;
        document_ = other.document_;
        groups_ = other.groups_;
        // Same re-pointing as the copy constructor; moves need none because a moved vector keeps
        // its elements where they are.
        index();
    }
    return *this;
}

void Parameters::index() {
    fields_.clear();
    for (const auto& g : groups_) {
        for (const auto& f : g.fields) fields_.push_back(&f);
    }
}

const ParamField* Parameters::field(std::string_view key) const {
    // A linear scan in group order; the first match wins.
    for (const ParamField* f : fields_) {
        // Matches "block.id" without building a string: "in.range" matches block "in" and id
        // "range" by length, prefix, dot and suffix.
        if (key.size() == f->block.size() + 1 + f->id.size() && key.starts_with(f->block) &&
            key[f->block.size()] == '.' && key.ends_with(f->id)) {
            return f;
        }
    }
    return nullptr;
}

std::optional<EditValue> Parameters::current(const Edits& edits, std::string_view block, std::string_view id) const {
    const std::string key = field_key(block, id);
    if (auto edit = edits.find(key); edit != edits.end()) return edit->second;
    // An offered parameter answers in display units; a field that is not offered answers with the
    // document's value read plainly, not divided by its divisor.
    if (const ParamField* p = field(key)) return p->value;
    return plain_value(document_value(document_, block, id));
}

bool Parameters::shown(const ParamField& field, const Edits& edits) const {
    // All conditions must hold, so a field without conditions is always shown.
    return std::ranges::all_of(field.visible_if, [&](const devices::Condition& c) {
        const auto have = current(edits, field.block, c.field);
        if (!have) return false;
        // A condition holds when any wanted value matches: names only against text, flags only
        // against flags; a number or missing value never matches.
        return std::ranges::any_of(c.in, [&](const std::variant<std::string, bool>& wanted) {
            if (const auto* name = std::get_if<std::string>(&wanted)) {
                const auto* text = std::get_if<std::string>(&*have);
                return text && *text == *name;
            }
            const auto* flag = std::get_if<bool>(&*have);
            return flag && *flag == std::get<bool>(wanted);
        });
    });
}

std::vector<const ParamField*> Parameters::changed(const Edits& edits) const {
    std::vector<const ParamField*> out;
    for (const ParamField* f : fields_) {
        auto edit = edits.find(f->key());
        // An edit equal to the loaded value, as same_value judges it, is no change; edits for keys
        // that are not offered are ignored.
        if (edit != edits.end() && !same_value(edit->second, f->value)) out.push_back(f);
    }
    return out;
}

std::expected<Parameters, std::string> parameters(const nlohmann::json& document) {
    const auto device = document_device(document);
    // Both failures come back as plain English messages.
    if (!device) return std::unexpected(std::string("the configuration names no device"));
    auto description = Description::of(*device);
    if (!description) return std::unexpected("unknown device '" + *device + "'");
    // The document is copied into the by-value parameter, since Parameters owns its own; the
    // description is moved in.
    return Parameters(std::move(*description), document);
}

}  // namespace qelva::rules
