#include "engine/devices/detail/json_tree.hpp"

#include <cstdint>
#include <iterator>
#include <set>

namespace qelva::devices::detail {

std::string describe(TextPos pos) {
    return "line " + std::to_string(pos.line) + ", column " + std::to_string(pos.column);
}

const JsonNode* JsonNode::find(std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return &values[i];
    }
    return nullptr;
}

nlohmann::json JsonNode::to_json() const {
    switch (type) {
    case Type::array: {
        auto out = nlohmann::json::array();
        for (const auto& item : items) out.push_back(item.to_json());
        return out;
    }
    case Type::object: {
        auto out = nlohmann::json::object();
        for (std::size_t i = 0; i < keys.size(); ++i) out[keys[i]] = values[i].to_json();
        return out;
    }
    default:
        return scalar;
    }
}

std::string_view JsonNode::type_name() const {
    switch (type) {
    case Type::null: return "null";
    case Type::boolean: return "a boolean";
    case Type::number_integer:
    case Type::number_unsigned: return "an integer";
    case Type::number_float: return "a number with a fraction";
    case Type::string: return "a string";
    case Type::array: return "an array";
    case Type::object: return "an object";
    }
    return "a value";
}

namespace {

// nlohmann's SAX events carry no position. Its lexer pulls the text one
// character at a time through this iterator, so the shared counter tells how
// far the lexer had read when an event arrives: just past the token (past one
// more character after a number, which the lexer reads ahead).
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator() = default;
    CountingIterator(const char* p, std::size_t* counter, const char* base) : p_(p), counter_(counter), base_(base) {}
    reference operator*() const { return *p_; }
    CountingIterator& operator++() {
        ++p_;
        if (counter_) *counter_ = static_cast<std::size_t>(p_ - base_);
        return *this;
    }
    CountingIterator operator++(int) {
        auto old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& other) const { return p_ == other.p_; }

private:
    const char* p_ = nullptr;
    std::size_t* counter_ = nullptr;
    const char* base_ = nullptr;
};

class TreeBuilder {
public:
    using json = nlohmann::json;

    explicit TreeBuilder(std::string_view text, const std::size_t* counter) : text_(text), counter_(counter) {}

    bool null() { return scalar(JsonNode::Type::null, nullptr); }
    bool boolean(bool v) { return scalar(JsonNode::Type::boolean, v); }
    bool number_integer(json::number_integer_t v) { return scalar(JsonNode::Type::number_integer, v); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(JsonNode::Type::number_unsigned, v); }
    bool number_float(json::number_float_t v, const json::string_t&) { return scalar(JsonNode::Type::number_float, v); }
    bool string(json::string_t& v) { return scalar(JsonNode::Type::string, v); }
    bool binary(json::binary_t&) { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(JsonNode::Type::object); }
    bool start_array(std::size_t) { return open(JsonNode::Type::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& k) {
        const TextPos pos = token_start();
        JsonNode& obj = *stack_.back();
        if (!key_sets_.back().insert(k).second) {
            return fail("duplicate key '" + k + "' at " + describe(pos));
        }
        obj.keys.push_back(k);
        obj.key_pos.push_back(pos);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        std::string what = ex.what();
        if (auto close = what.find("] "); what.starts_with("[json.exception.") && close != std::string::npos) {
            what.erase(0, close + 2);
        }
        if (what.find("line ") == std::string::npos) what += " at " + describe(pos_at(position == 0 ? 0 : position - 1));
        return fail(what);
    }

    std::expected<JsonNode, std::string> result() && {
        if (!error_.empty()) return std::unexpected(error_);
        return std::move(root_);
    }

private:
    // Positions are asked for in text order, so the cursor only walks
    // forward: each character is counted once however long its line is. A
    // position behind the cursor (never asked for today) walks again from the
    // start rather than being wrong.
    TextPos pos_at(std::size_t offset) {
        if (offset > text_.size()) offset = text_.size();
        if (offset < cursor_offset_) {
            cursor_offset_ = 0;
            cursor_ = {};
        }
        for (; cursor_offset_ < offset; ++cursor_offset_) {
            const auto c = static_cast<unsigned char>(text_[cursor_offset_]);
            if (c == '\n') {
                ++cursor_.line;
                cursor_.column = 1;
            } else if ((c & 0xC0) != 0x80) {
                // count characters, not the continuation bytes of UTF-8 sequences
                ++cursor_.column;
            }
        }
        return cursor_;
    }

    // A token starts at the first character after the previous token that is
    // neither white space nor a separator.
    TextPos token_start() {
        std::size_t i = consumed_;
        while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t' || text_[i] == '\n' || text_[i] == '\r' ||
                                    text_[i] == ',' || text_[i] == ':')) {
            ++i;
        }
        consumed_ = *counter_;
        return pos_at(i);
    }

    bool fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    JsonNode* place(JsonNode node) {
        if (stack_.empty()) {
            root_ = std::move(node);
            return &root_;
        }
        JsonNode& parent = *stack_.back();
        if (parent.type == JsonNode::Type::array) {
            parent.items.push_back(std::move(node));
            return &parent.items.back();
        }
        parent.values.push_back(std::move(node));
        return &parent.values.back();
    }

    bool scalar(JsonNode::Type type, json value) {
        JsonNode node;
        node.type = type;
        node.pos = token_start();
        node.scalar = std::move(value);
        place(std::move(node));
        return true;
    }

    bool open(JsonNode::Type type) {
        JsonNode node;
        node.type = type;
        node.pos = token_start();
        if (stack_.size() >= max_json_depth) {
            return fail("values nested deeper than " + std::to_string(max_json_depth) + " levels at " +
                        describe(node.pos));
        }
        // A parent's element list never grows while a child is open, so the
        // pointers on the stack stay valid.
        stack_.push_back(place(std::move(node)));
        key_sets_.emplace_back();
        return true;
    }

    bool close() {
        consumed_ = *counter_;
        stack_.pop_back();
        key_sets_.pop_back();
        return true;
    }

    std::string_view text_;
    const std::size_t* counter_;
    std::size_t consumed_ = 0;
    std::size_t cursor_offset_ = 0;  // where cursor_ stands in the text
    TextPos cursor_;
    JsonNode root_;
    std::vector<JsonNode*> stack_;
    std::vector<std::set<std::string>> key_sets_;
    std::string error_;
};

}  // namespace

std::expected<JsonNode, std::string> parse_json(std::string_view text) {
    std::size_t counter = 0;
    TreeBuilder builder(text, &counter);
    CountingIterator first(text.data(), &counter, text.data());
    CountingIterator last(text.data() + text.size(), nullptr, text.data());
    nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true, false);
    return std::move(builder).result();
}

}  // namespace qelva::devices::detail
