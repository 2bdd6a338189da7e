#include "core/json_reader.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace korvane {

namespace {

using json = nlohmann::json;

// The reader's estimate of what each piece of the tree takes, allocator overhead included.
constexpr std::size_t kAllocation = 16;
constexpr std::size_t kObjectBytes = sizeof(json::object_t) + kAllocation;
constexpr std::size_t kArrayBytes = sizeof(json::array_t) + kAllocation;
// A map node: the tree links, the key and the value.
constexpr std::size_t kMemberBytes = 32 + sizeof(json::string_t) + sizeof(json) + kAllocation;
// The library's destructor moves the values of a tree onto a stack of its own, to free it
// without recursion; that stack can take twice the values' slots while it grows.
constexpr std::size_t kReleaseBytes = 2 * sizeof(json);
// What is taken from shared memory at once.
constexpr std::size_t kSharedStep = 64 * 1024;

// The heap part of a string of `size` characters (short ones live inside the string object).
constexpr std::size_t text_bytes(std::size_t size) {
    return size < sizeof(json::string_t) ? 0 : size + 1 + kAllocation;
}

std::string without_exception_tag(std::string text) {
    // nlohmann's texts begin "[json.exception.parse_error.101] "; the tag says nothing to a reader.
    if (text.starts_with("[json.exception.")) {
        if (auto end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
    }
    return text;
}

// nlohmann-json's SAX interface. Its own tree builder with a callback looks through the whole
// parent container each time an object ends, which makes an answer of many small objects take
// quadratic time; this one places each value once.
class TreeBuilder {
public:
    TreeBuilder(ReadJson& out, const JsonReadLimits& limits)
        : out_(out), budget_(limits.max_tree_bytes), take_shared_(limits.take_shared) {}

    bool null() { return put(json(nullptr), 0); }
    bool boolean(bool value) { return put(json(value), 0); }
    bool number_integer(json::number_integer_t value) { return put(json(value), 0); }
    bool number_unsigned(json::number_unsigned_t value) { return put(json(value), 0); }
    bool number_float(json::number_float_t value, const json::string_t&) { return put(json(value), 0); }
    bool string(json::string_t& value) {
        const std::size_t bytes = sizeof(json::string_t) + kAllocation + text_bytes(value.size());
        // The parser clears its buffer before the next token: the text is taken, not copied.
        return put(json(std::move(value)), bytes);
    }
    bool binary(json::binary_t& value) {
        const std::size_t bytes = sizeof(json::binary_t) + kAllocation + value.size();
        return put(json::binary(std::move(value)), bytes);
    }

    bool start_object(std::size_t) {
        json* placed = place(json(json::value_t::object), kObjectBytes);
        if (!placed) return false;
        frames_.push_back(Frame{placed, nullptr, nullptr});
        return true;
    }
    bool key(json::string_t& name) {
        Frame& frame = frames_.back();
        if (!charge(kMemberBytes + text_bytes(name.size()))) return false;
        auto& members = *frame.container->get_ptr<json::object_t*>();
        // try_emplace leaves the name alone when the key is there already.
        auto [it, inserted] = members.try_emplace(std::move(name));
        if (!inserted && !note_duplicate(name)) return false;
        frame.member = &it->second;
        frame.key = &it->first;
        return true;
    }
    bool end_object() {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        json* placed = place(json(json::value_t::array), kArrayBytes);
        if (!placed) return false;
        frames_.push_back(Frame{placed, nullptr, nullptr});
        return true;
    }
    bool end_array() {
        frames_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        error_ = without_exception_tag(ex.what());
        return false;
    }

    const std::optional<std::string>& error() const { return error_; }

private:
    struct Frame {
        json* container;
        json* member;            // objects: the value of the key read last
        const std::string* key;  // objects: that key
    };

    bool charge(std::size_t bytes) {
        if (bytes > budget_ - used_) {
            error_ = fmt::format("the document takes more than {} MiB of memory once read", budget_ / (1024 * 1024));
            return false;
        }
        used_ += bytes;
        if (used_ > granted_ && take_shared_) {
            const std::size_t step = std::min(std::max(used_ - granted_, kSharedStep), budget_ - granted_);
            if (!take_shared_(step)) {
                error_ = "the memory shared with other readers is spent";
                return false;
            }
            granted_ += step;
        }
        return true;
    }

    bool note_duplicate(const std::string& name) {
        JsonDuplicate duplicate;
        std::size_t bytes = sizeof(JsonDuplicate) + kAllocation + text_bytes(name.size());
        for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
            if (frames_[i].key == nullptr) continue;
            bytes += sizeof(std::string) + text_bytes(frames_[i].key->size());
        }
        if (!charge(bytes)) return false;
        for (std::size_t i = 0; i + 1 < frames_.size(); ++i)
            if (frames_[i].key != nullptr) duplicate.parents.push_back(*frames_[i].key);
        duplicate.key = name;
        out_.duplicates.push_back(std::move(duplicate));
        return true;
    }

    // Puts a value where the text has it and returns its place; nullptr past the budget.
    json* place(json value, std::size_t bytes) {
        if (!charge(bytes + kReleaseBytes)) return nullptr;
        if (frames_.empty()) {
            out_.value = std::move(value);
            return &out_.value;
        }
        Frame& frame = frames_.back();
        if (frame.member != nullptr && frame.container->is_object()) {
            *frame.member = std::move(value);
            return frame.member;
        }
        auto& elements = *frame.container->get_ptr<json::array_t*>();
        if (elements.size() == elements.capacity()) {
            // Growing holds the old and the new storage at once.
            const std::size_t grown = std::max<std::size_t>(1, elements.capacity() * 2);
            if (!charge(grown * sizeof(json))) return nullptr;
            const std::size_t before = elements.capacity() * sizeof(json);
            elements.reserve(grown);
            used_ -= before;
        }
        elements.push_back(std::move(value));
        return &elements.back();
    }

    bool put(json value, std::size_t bytes) { return place(std::move(value), bytes) != nullptr; }

    ReadJson& out_;
    std::size_t budget_;
    std::size_t used_ = 0;
    const std::function<bool(std::size_t)>& take_shared_;
    std::size_t granted_ = 0;  // from the shared memory
    std::vector<Frame> frames_;
    std::optional<std::string> error_;
};

}  // namespace

Result<ReadJson> read_outside_json(std::string_view text, const JsonReadLimits& limits) {
    // The parser keeps a state per open bracket: hostile nesting is refused before it starts.
    if (auto too_deep = json_nesting_error(text, limits.max_nesting)) return fail(std::move(*too_deep));
    ReadJson out;
    TreeBuilder builder(out, limits);
    bool read = false;
    try {
        read = json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const json::exception& e) {
        return fail(without_exception_tag(e.what()));
    }
    if (!read) return fail(builder.error().value_or("unreadable JSON"));
    return out;
}

}  // namespace korvane
