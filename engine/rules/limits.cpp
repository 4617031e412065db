/*
 * Computes the limits a typed number must keep and the decimals a field takes or shows. limits_of
 * starts from the description's range or the integer type's bounds and intersects them with the
 * first plausible range whose conditions hold and with any min-span partner fields, all in
 * document units. Only at the end does it divide by scale times divisor. Current values come from
 * Parameters::current, so pending edits shift both the plausible case and the span bounds.
 */
#include "engine/rules/limits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelva::rules {

namespace {

struct RawBounds {
    double min;
    double max;
};

// The limits of the integer types of both description formats.
std::optional<RawBounds> type_bounds(std::string_view type) {
    if (type == "u8") return RawBounds{0, 255};
    if (type == "i8") return RawBounds{-128, 127};
    if (type == "u16le" || type == "u16") return RawBounds{0, 65535};
    if (type == "i16le") return RawBounds{-32768, 32767};
    if (type == "i32le" || type == "i32") return RawBounds{-2147483648.0, 2147483647.0};
    // Other types, floats and texts among them, have no type bound, so only a range or later
    // narrowing can bound them.
    return std::nullopt;
}

// A condition holds when any wanted name or flag equals the field's current value, edits first; a
// field without a value fails it.
bool holds(const Parameters& parameters, const Edits& edits, std::string_view block, const devices::Condition& c) {
    const auto value = parameters.current(edits, block, c.field);
    if (!value) return false;
    return std::ranges::any_of(c.in, [&](const std::variant<std::string, bool>& wanted) {
        if (const auto* name = std::get_if<std::string>(&wanted)) return *value == EditValue{*name};
        return *value == EditValue{std::get<bool>(wanted)};
    });
}

// The current value of a number field of the block in document units.
std::optional<double> raw_current(const Parameters& parameters, const Edits& edits, std::string_view block,
                                  std::string_view id) {
    const auto value = parameters.current(edits, block, id);
    const double* n = value ? std::get_if<double>(&*value) : nullptr;
    // Only a number counts; a text or flag current value gives no bound.
    if (!n) return std::nullopt;
    const ParamField* other = parameters.field(field_key(block, id));
    const auto view = other ? std::nullopt : field_view(parameters.description(), parameters.document(), block, id);
    // The divisor of the offered parameter, else of the field seen through field_view, else 1;
    // e.g. a shown 12.5 with divisor 10 gives 125.
    const double divisor = other ? other->divisor : view ? view->divisor : 1;
    return *n * divisor;
}

}  // namespace

std::optional<Limits> limits_of(const Parameters& parameters, const Edits& edits, const ParamField& field) {
    if (field.kind != Kind::number) return std::nullopt;
    const FieldFacts* facts = parameters.description().field(field.block, field.id);
    if (!facts) return std::nullopt;
    std::optional<RawBounds> bounds;
    if (facts->range) bounds = RawBounds{static_cast<double>(facts->range->min), static_cast<double>(facts->range->max)};
    else bounds = type_bounds(facts->type);
    // The tighter minimum and maximum win; when nothing bounds the field yet, the first bound sets
    // both.
    const auto narrow = [&](double lo, double hi) {
        if (!bounds) bounds = RawBounds{lo, hi};
        else bounds = RawBounds{std::max(bounds->min, lo), std::min(bounds->max, hi)};
    };
    for (const auto& range : facts->ui->plausible_range) {
        if (std::ranges::all_of(range.when, [&](const auto& c) { return holds(parameters, edits, field.block, c); })) {
            narrow(range.min, range.max);
            // Only the first matching case applies; a case with no conditions always matches.
            break;
        }
    }
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    if (facts->ui->min_span) {
        if (auto from = raw_current(parameters, edits, field.block, facts->ui->min_span->from)) {
            // e.g. a from-field at 100 with span 50 raises this field's minimum to at least 150
            // and leaves its maximum untouched.
            narrow(*from + facts->ui->min_span->span, unbounded);
        }
    }
    if (const BlockFacts* block = parameters.description().block(field.block)) {
        for (const FieldFacts& other : block->fields) {
            // The mirror case: a field of the block that spans from this one caps it at that
            // field's value less the span.
            if (!other.ui->min_span || other.ui->min_span->from != field.id) continue;
            if (auto above = raw_current(parameters, edits, field.block, other.id)) {
                narrow(-unbounded, *above - other.ui->min_span->span);
            }
        }
    }
    if (!bounds) return std::nullopt;
    const double per = static_cast<double>(facts->scale) * field.divisor;
    // e.g. bounds 0..65535 with scale 1 and divisor 10 come out as 0..6553.5.
    return Limits{tidy(bounds->min / per), tidy(bounds->max / per)};
}

namespace {

int decimals_of_divisor(double divisor) {
    int decimals = 0;
    // Counts tenfold steps down to 1, with a small tolerance and at most nine: 1000 gives 3, 1
    // gives 0, 5 gives 1.
    for (double d = divisor; d > 1.0 + 1e-9 && decimals < 9; d /= 10) ++decimals;
    return decimals;
}

}  // namespace

int decimals_of(const ParamField& field) { return decimals_of_divisor(field.divisor); }

int shown_decimals(const Description& description, const ParamField& field) {
    const FieldFacts* facts = description.field(field.block, field.id);
    const double per = (facts ? static_cast<double>(facts->scale) : 1.0) * field.divisor;
    if (per > 1) return decimals_of_divisor(per);
    const bool floating = facts && (facts->type == "f32le" || facts->type == "f32" || facts->type == "float");
    return floating ? 3 : 0;
}

}  // namespace qelva::rules
