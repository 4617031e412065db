/*
 * Checks the presentation settings of raw field descriptions against the rest of the block, and
 * for units also against fields of other blocks: groups, hidden fields, value labels, units,
 * divisors, visibility conditions, plausible ranges and least spans. A Siblings map summarises
 * each field of a block as its value map, whether it reads as on or off, and whether it is text;
 * conditions and by-field rules are resolved against it. check_field reports the first problem
 * found as a LoadError at a dotted path. presentation_of then converts checked settings into a
 * FieldPresentation and does no checking of its own. Templates let both raw field formats share
 * the code.
 */
#include "engine/devices/presentation.hpp"

#include <bit>
#include <type_traits>

#include "engine/devices/detail/load_check.hpp"
#include "engine/devices/detail/names.hpp"

namespace qelva::devices {

namespace {

using detail::fail_at;
using detail::in_quotes;

// A mask given as hex text with exactly one bit set.
bool single_bit_mask(const std::optional<std::string>& mask) {
    if (!mask) return false;
    // Returns false when the text does not parse or has zero or several bits set.
    auto v = detail::hex("", *mask);
    return v && std::popcount(*v) == 1;
}

// A field that reads as on or off: a PR "bool", or a bits field of one mask
// bit without value names (both formats).
template <class F>
bool bool_like(const F& f) {
    // The "bool" type counts only for RawField; for RawRegField only the bits rule applies.
    if constexpr (std::is_same_v<F, RawField>) {
        if (f.type == "bool") return true;
    }
    // A bits field with value names is an enum rather than on/off.
    return f.type == "bits" && single_bit_mask(f.mask) && !f.values;
}

// What the visibility and unit rules may look up of a block's other fields.
template <class F>
Siblings siblings_of_fields(const std::vector<F>& fields) {
    Siblings siblings;
    // Assignment overwrites, so for a repeated id the last field wins.
    for (const auto& f : fields) siblings[f.id] = Sibling{f.values, bool_like(f), f.type == "ascii"};
    return siblings;
}

template <class F>
std::expected<void, LoadError> check_fields(std::string_view path, const std::vector<F>& fields, const Siblings& siblings,
                                            const GroupIds& groups, const BlockFields& others) {
    for (const auto& f : fields) {
        const std::string field_path = std::string(path) + "." + f.id;
        // A null pointer tells check_field that the field has no values.
        const ValueMap* values = f.values ? &*f.values : nullptr;
        // Stops at the first failing field.
        if (auto ok = check_field(field_path, f.id, f.ui, values, siblings, groups, others); !ok) return ok;
    }
    return {};
}

// One condition on a sibling's value (visibility, plausible ranges).
std::expected<void, LoadError> check_condition(const std::string& path, std::string_view id,
                                               const RawCondition& cond, const Siblings& siblings) {
    // Each entry must be a value name of an enum sibling, or a boolean for an on/off sibling;
    // numbers and other JSON types always fail. Example: ["on"] passes against values
    // {"0x0":"off","0x1":"on"}, while [true] fails there because the sibling has values.
    if (cond.field == id) return fail_at(path, "a field cannot depend on itself");
    auto it = siblings.find(cond.field);
    if (it == siblings.end()) return fail_at(path, in_quotes(cond.field) + " is not a field of this block");
    if (cond.in.empty()) return fail_at(path, "'in' is empty");
    const Sibling& sib = it->second;
    for (const auto& entry : cond.in) {
        bool ok = false;
        if (entry.is_string()) {
            if (sib.values) {
                const auto& wanted = entry.get_ref<const std::string&>();
                // Compares value names, not raw keys; ok stays true once a match is found.
                for (const auto& [key, name] : *sib.values) ok = ok || name == wanted;
            }
        } else if (entry.is_boolean()) {
            // A PR "bool" with value names is bool_like yet still refused here, because it has
            // values.
            ok = sib.bool_like && !sib.values;
        }
        // dump() shows the entry as JSON, for example 2 or "fast" in quotes.
        if (!ok) return fail_at(path, entry.dump() + " is not a value of " + in_quotes(cond.field));
    }
    return {};
}

}  // namespace

Siblings siblings_of(const std::vector<RawField>& fields) { return siblings_of_fields(fields); }
Siblings siblings_of(const std::vector<RawRegField>& fields) { return siblings_of_fields(fields); }

// Each group needs a valid ident and both labels, and ids must be unique. The returned set is what
// check_field checks group references against.
std::expected<GroupIds, LoadError> check_groups(const std::vector<RawGroup>& groups) {
    GroupIds ids;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::string path = "groups[" + std::to_string(i) + "]";
        const auto& g = groups[i];
        QELVA_CHECK(detail::check_ident(path, g.id));
        if (g.label.de.empty() || g.label.en.empty()) return fail_at(path, "label.de and label.en must not be empty");
        if (!ids.insert(g.id).second) return fail_at(path, "group " + in_quotes(g.id) + " listed twice");
    }
    return ids;
}

std::expected<void, LoadError> check_layout_ui(std::string_view layout_path, const std::vector<RawField>& fields,
                                               const GroupIds& groups, const BlockFields& others) {
    return check_fields(layout_path, fields, siblings_of_fields(fields), groups, others);
}

std::expected<void, LoadError> check_block_ui(std::string_view block_path, const std::vector<RawRegField>& fields,
                                              const GroupIds& groups, const BlockFields& others) {
    return check_fields(block_path, fields, siblings_of_fields(fields), groups, others);
}

// Accepts "0x" followed by at least one hex digit of either case; the prefix itself is
// case-sensitive. Example: "0x1F" gives 31, "0x" and "0X1" fail, and "0x100000000" fails at its
// ninth digit because it exceeds 32 bits. Leading zeros are accepted.
std::expected<std::uint32_t, std::string> raw_number(std::string_view text) {
    const auto bad = [&] { return std::unexpected(in_quotes(text) + " is not 0x-hex"); };
    if (text.size() < 3 || !text.starts_with("0x")) return bad();
    std::uint64_t value = 0;
    for (char c : text.substr(2)) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else return bad();
        value = value * 16 + digit;
        if (value > 0xFFFFFFFFull) return bad();
    }
    return static_cast<std::uint32_t>(value);
}

// Succeeds only for a sibling that exists and has a value map.
std::expected<const ValueMap*, std::string> enum_sibling(const Siblings& siblings, std::string_view id) {
    auto it = siblings.find(id);
    if (it == siblings.end() || !it->second.values) {
        return std::unexpected(in_quotes(id) + " is not an enum field of this block");
    }
    return &*it->second.values;
}

// Keys are compared as numbers, so "0x0A" matches an enum key "0xa". Enum keys that are not 0x-hex
// are ignored.
std::expected<void, std::string> check_by_field_keys(const Siblings& siblings, std::string_view id,
                                                     const std::vector<std::string>& keys) {
    auto values = enum_sibling(siblings, id);
    if (!values) return std::unexpected(values.error());
    std::set<std::uint32_t> raws;
    for (const auto& [key, name] : **values) {
        if (auto raw = raw_number(key)) raws.insert(*raw);
    }
    for (const auto& key : keys) {
        auto raw = raw_number(key);
        if (!raw) return std::unexpected(raw.error());
        if (!raws.contains(*raw)) return std::unexpected(key + " is not a value of " + in_quotes(id));
    }
    return {};
}

std::expected<void, LoadError> check_field(std::string_view path, std::string_view id, const FieldUi& ui,
                                           const ValueMap* values, const Siblings& siblings, const GroupIds& groups,
                                           const BlockFields& others) {
    // 1. hidden fields and groups
    if (ui.hidden) {
        // A hidden field needs a note and takes no group or visibleIf; group membership is only
        // checked for visible fields.
        if (!ui.has_note) return fail_at(path, "hidden needs a note saying why");
        if (ui.group || ui.visible_if) return fail_at(path, "hidden fields take no group or visibleIf");
    } else if (ui.group && !groups.contains(*ui.group)) {
        return fail_at(path, "group " + in_quotes(*ui.group) + " is not in 'groups'");
    }

    // 2. labels of values
    if (ui.value_labels) {
        // Labels must match value names both ways: one label per name and none extra.
        if (!values) return fail_at(path, "valueLabels on a field without values");
        std::set<std::string_view> names;
        for (const auto& [key, name] : *values) names.insert(name);
        for (const auto& [name, label] : *ui.value_labels) {
            if (!names.contains(name)) return fail_at(path, "valueLabels: " + in_quotes(name) + " is not a value name");
        }
        for (const auto& [key, name] : *values) {
            if (!ui.value_labels->contains(name)) return fail_at(path, "valueLabels: no label for " + in_quotes(name));
        }
    }

    // 3. unit
    if (ui.unit) {
        if (const auto* text = std::get_if<std::string>(&*ui.unit)) {
            if (text->empty()) return fail_at(path, "unit is empty");
        } else if (const auto* by = std::get_if<RawUnitByField>(&*ui.unit)) {
            // Fails when a given fallback is empty or any per-value unit is empty.
            bool empty = by->fallback && by->fallback->empty();
            for (const auto& [key, unit] : by->values) empty = empty || unit.empty();
            if (empty) return fail_at(path, "unit is empty");
            std::vector<std::string> keys;
            for (const auto& [key, unit] : by->values) keys.push_back(key);
            // Without a block the enum is looked up among this block's siblings. With a block it
            // is looked up in others by (block, field), wrapped in a one-entry Siblings so the
            // same key check applies.
            if (!by->block) {
                if (auto ok = check_by_field_keys(siblings, by->by_field, keys); !ok) return fail_at(path, ok.error());
            } else {
                auto it = others.find(std::pair{*by->block, by->by_field});
                if (it == others.end() || !it->second.values) {
                    return fail_at(path, "unit.byField: " + in_quotes(by->by_field) + " is not an enum field of block " +
                                             in_quotes(*by->block));
                }
                if (auto ok = check_by_field_keys({{by->by_field, it->second}}, by->by_field, keys); !ok) {
                    return fail_at(path, ok.error());
                }
            }
        } else {
            // The field the unit is read from must be a text (ascii) field, in this block or in
            // the named one.
            const auto& from = std::get<RawUnitFromField>(*ui.unit);
            if (!from.block) {
                auto it = siblings.find(from.from_field);
                if (it == siblings.end() || !it->second.text) {
                    return fail_at(path, "unit.fromField: " + in_quotes(from.from_field) +
                                             " is not a text field of this block");
                }
            } else if (auto it = others.find(std::pair{*from.block, from.from_field});
                       it == others.end() || !it->second.text) {
                return fail_at(path, "unit.fromField: " + in_quotes(from.from_field) +
                                         " is not a text field of block " + in_quotes(*from.block));
            }
        }
    }

    // 4. divisor
    if (ui.divisor) {
        // Zero is refused in every form: as a fixed divisor, as the fallback, or as any per-value
        // divisor. By-field divisors are looked up only among this block's own fields.
        if (const auto* fixed = std::get_if<std::uint32_t>(&*ui.divisor)) {
            if (*fixed == 0) return fail_at(path, "divisor must be at least 1");
        } else {
            const auto& by = std::get<RawDivisorByField>(*ui.divisor);
            bool zero = by.fallback == 0;
            for (const auto& [key, d] : by.values) zero = zero || d == 0;
            if (zero) return fail_at(path, "divisor must be at least 1");
            std::vector<std::string> keys;
            for (const auto& [key, d] : by.values) keys.push_back(key);
            if (auto ok = check_by_field_keys(siblings, by.by_field, keys); !ok) return fail_at(path, ok.error());
        }
    }

    // 5. visibility conditions
    if (ui.visible_if) {
        for (std::size_t i = 0; i < ui.visible_if->size(); ++i) {
            const std::string cpath = std::string(path) + ".visibleIf[" + std::to_string(i) + "]";
            if (auto ok = check_condition(cpath, id, (*ui.visible_if)[i], siblings); !ok) return ok;
        }
    }

    // 6. plausible ranges: ordered, on conditions the block's fields can meet
    if (ui.plausible_range) {
        for (std::size_t i = 0; i < ui.plausible_range->size(); ++i) {
            const auto& range = (*ui.plausible_range)[i];
            const std::string rpath = std::string(path) + ".plausibleRange[" + std::to_string(i) + "]";
            // Equal min and max are allowed. A range with no conditions passes.
            if (range.min > range.max) return fail_at(rpath, "min above max");
            for (std::size_t j = 0; j < range.when.size(); ++j) {
                const std::string cpath = rpath + ".if[" + std::to_string(j) + "]";
                if (auto ok = check_condition(cpath, id, range.when[j], siblings); !ok) return ok;
            }
        }
    }

    // 7. a least span above another number of the block
    if (ui.min_span) {
        // The reference must be a plain number sibling, not an enum, on/off or text field. A span
        // of zero is allowed.
        const std::string spath = std::string(path) + ".minSpan";
        if (ui.min_span->from == id) return fail_at(spath, "a field cannot depend on itself");
        auto it = siblings.find(ui.min_span->from);
        if (it == siblings.end() || it->second.values || it->second.bool_like || it->second.text) {
            return fail_at(spath, in_quotes(ui.min_span->from) + " is not a number field of this block");
        }
        if (ui.min_span->span < 0) return fail_at(spath, "span must not be negative");
    }
    return {};
}

namespace {

// Keys that raw_number refuses are dropped silently. Two keys for the same number keep the first
// in string order: "0x01" wins over "0x1". block is left unset; the unit case sets it afterwards.
template <class T>
ByField<T> by_field_of(const std::string& field, const std::map<std::string, T>& values, std::optional<T> fallback) {
    ByField<T> out{field, std::nullopt, {}, std::move(fallback)};
    for (const auto& [key, value] : values) {
        if (auto raw = raw_number(key)) out.values.emplace(*raw, value);
    }
    return out;
}

// Entries that are neither strings nor booleans are dropped.
Condition condition_of(const RawCondition& raw) {
    Condition condition{raw.field, {}};
    for (const auto& entry : raw.in) {
        if (entry.is_string()) condition.in.emplace_back(entry.get_ref<const std::string&>());
        else if (entry.is_boolean()) condition.in.emplace_back(entry.get<bool>());
    }
    return condition;
}

}  // namespace

// value_order follows value_keys, skipping keys missing from values. Nothing is checked here;
// input is expected to have passed check_field.
FieldPresentation presentation_of(const FieldUi& ui, const ValueMap* values, const std::vector<std::string>& value_keys) {
    FieldPresentation out;
    out.group = ui.group;
    out.hidden = ui.hidden;
    if (values) {
        for (const auto& key : value_keys) {
            if (auto it = values->find(key); it != values->end()) out.value_order.push_back(it->second);
        }
    }
    if (ui.value_labels) out.value_labels = *ui.value_labels;
    // value_or yields an empty list when no conditions are set.
    for (const auto& raw : ui.visible_if.value_or(std::vector<RawCondition>{})) out.visible_if.push_back(condition_of(raw));
    for (const auto& raw : ui.plausible_range.value_or(std::vector<RawRangeCase>{})) {
        RangeCase range{{}, raw.min, raw.max};
        for (const auto& c : raw.when) range.when.push_back(condition_of(c));
        out.plausible_range.push_back(std::move(range));
    }
    if (ui.min_span) out.min_span = MinSpan{ui.min_span->from, ui.min_span->span};
    if (ui.unit) {
        if (const auto* text = std::get_if<std::string>(&*ui.unit)) {
            out.unit = UnitRule{*text};
        } else if (const auto* from = std::get_if<RawUnitFromField>(&*ui.unit)) {
            out.unit = UnitRule{UnitFromField{from->from_field, from->block}};
        } else {
            const auto& by = std::get<RawUnitByField>(*ui.unit);
            auto rule = by_field_of<std::string>(by.by_field, by.values, by.fallback);
            rule.block = by.block;
            out.unit = UnitRule{std::move(rule)};
        }
    }
    if (ui.divisor) {
        if (const auto* fixed = std::get_if<std::uint32_t>(&*ui.divisor)) {
            out.divisor = DivisorRule{*fixed};
        } else {
            const auto& by = std::get<RawDivisorByField>(*ui.divisor);
            // By-field divisors carry no block, matching check_field, which only looks at siblings
            // for them.
            out.divisor = DivisorRule{by_field_of<std::uint32_t>(by.by_field, by.values, by.fallback)};
        }
    }
    return out;
}

}  // namespace qelva::devices
