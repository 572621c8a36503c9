// A unit's state as bytes, for save states and rewinding.
//
// Each state struct lists its fields once, in a static function template that takes the struct
// (const or not) and a visitor:
//
//     template <class S, class V> static void Fields(S& s, V& v) { v(s.counter, s.seed); }
//
// TStateWriter appends the fields as bytes; TStateReader reads them back in the same order.
// Integers, enums and floating-point values are stored little-endian at their own width, bools
// as one byte; fixed arrays element by element; vectors, deques and strings with a 32-bit
// count first; an optional with a presence byte; a struct with its own Fields function through
// it. The reader never reads past its bytes and never allocates more than what is left to read:
// a short or damaged input makes Ok() false and leaves the remaining fields as they were.
//
// A struct whose fields must agree with each other before its unit can run on them (a buffer of
// the hardware's size, an index within its ring) says so in `bool Valid() const`; the reader
// takes a struct that fails it as damage too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

class TStateWriter;
class TStateReader;

namespace state_io {

template <class T> struct IsSequence : std::false_type {};
template <class T, class A> struct IsSequence<std::vector<T, A>> : std::true_type {};
template <class T, class A> struct IsSequence<std::deque<T, A>> : std::true_type {};
template <> struct IsSequence<std::string> : std::true_type {};
// Numbers held elsewhere, written as a vector of them is (never read into).
template <class T> struct IsSequence<std::span<const T>> : std::true_type {};

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

template <class T> struct IsStdArray : std::false_type {};
template <class T, size_t N> struct IsStdArray<std::array<T, N>> : std::true_type {};

template <class T> constexpr bool kIsScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

// Numbers (not flags) in contiguous storage go as one block of bytes: the host is little-endian.
template <class T>
constexpr bool kIsPlainNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;
template <class T> struct IsContiguousNumbers : std::false_type {};
template <class T, size_t N>
struct IsContiguousNumbers<std::array<T, N>> : std::bool_constant<kIsPlainNumber<T>> {};
template <class T, size_t N>
struct IsContiguousNumbers<T[N]> : std::bool_constant<kIsPlainNumber<T>> {};
template <class T, class A>
struct IsContiguousNumbers<std::vector<T, A>> : std::bool_constant<kIsPlainNumber<T>> {};
template <> struct IsContiguousNumbers<std::string> : std::true_type {};
template <class T>
struct IsContiguousNumbers<std::span<const T>> : std::bool_constant<kIsPlainNumber<T>> {};

} // namespace state_io

// Writes fields as bytes appended to a byte container: a std::vector, or anything with the same
// push_back, end() and insert at end() (TPageRewriter).
template <class Bytes> class TStateWriterTo {
public:
    explicit TStateWriterTo(Bytes& target) : bytes(target) {}
    TStateWriterTo(const TStateWriterTo&) = delete;
    TStateWriterTo& operator=(const TStateWriterTo&) = delete;

    template <class... T> void operator()(const T&... values) { (Put(values), ...); }

private:
    template <class T> void Put(const T& value) {
        using namespace state_io;
        if constexpr (std::is_same_v<T, bool>) {
            bytes.push_back(value ? 1 : 0);
        } else if constexpr (kIsScalar<T>) {
            PutScalar(value);
        } else if constexpr (IsContiguousNumbers<T>::value) {
            if constexpr (IsSequence<T>::value) PutScalar(static_cast<uint32_t>(std::size(value)));
            const auto* data = reinterpret_cast<const uint8_t*>(std::data(value));
            bytes.insert(bytes.end(), data, data + sizeof(*std::data(value)) * std::size(value));
        } else if constexpr (std::is_array_v<T> || IsStdArray<T>::value) {
            for (const auto& item : value)
                Put(item);
        } else if constexpr (IsSequence<T>::value) {
            PutScalar(static_cast<uint32_t>(value.size()));
            if constexpr (std::is_same_v<T, std::deque<uint8_t>>) {
                bytes.insert(bytes.end(), value.begin(), value.end());
            } else {
                for (const auto& item : value)
                    Put(item);
            }
        } else if constexpr (IsOptional<T>::value) {
            Put(value.has_value());
            if (value) Put(*value);
        } else {
            T::Fields(value, *this);
        }
    }
    template <class T> void PutScalar(T value) {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T)); // the host is little-endian
    }

    Bytes& bytes;
};

namespace state_io {
struct TOwnBytes {
    std::vector<uint8_t> own;
};
} // namespace state_io

class TStateWriter : private state_io::TOwnBytes, public TStateWriterTo<std::vector<uint8_t>> {
public:
    // Writes into bytes of its own, or appends to target.
    TStateWriter() : TStateWriterTo(own), target(own) {}
    explicit TStateWriter(std::vector<uint8_t>& bytes) : TStateWriterTo(bytes), target(bytes) {}

    const std::vector<uint8_t>& Bytes() const { return target; }
    std::vector<uint8_t> Take() { return std::move(target); }

private:
    std::vector<uint8_t>& target;
};

class TStateReader {
public:
    TStateReader(const uint8_t* data, size_t size) : data(data), size(size) {}
    explicit TStateReader(const std::vector<uint8_t>& bytes)
        : TStateReader(bytes.data(), bytes.size()) {}

    template <class... T> void operator()(T&... values) { (Get(values), ...); }

    // Every field so far was read whole.
    bool Ok() const { return ok; }
    // Every byte was read, and nothing more was asked for.
    bool AtEnd() const { return ok && pos == size; }
    size_t Remaining() const { return size - pos; }

private:
    template <class T> void Get(T& value) {
        using namespace state_io;
        if (!ok) return;
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t raw = 0;
            GetScalar(raw);
            if (ok) value = raw != 0;
        } else if constexpr (kIsScalar<T>) {
            GetScalar(value);
        } else if constexpr ((std::is_array_v<T> || IsStdArray<T>::value) &&
                             IsContiguousNumbers<T>::value) {
            GetBlock(std::data(value), sizeof(value));
        } else if constexpr (std::is_array_v<T> || IsStdArray<T>::value) {
            for (auto& item : value)
                Get(item);
        } else if constexpr (IsSequence<T>::value) {
            uint32_t count = 0;
            GetScalar(count);
            // Each element takes at least one byte, so a count beyond the bytes left is damage.
            if (!ok || count > Remaining()) {
                ok = false;
                return;
            }
            T items;
            items.resize(count);
            if constexpr (IsContiguousNumbers<T>::value) {
                // An empty vector may have no storage at all to copy into.
                if (count) GetBlock(items.data(), sizeof(items[0]) * count);
            } else {
                for (auto& item : items)
                    Get(item);
            }
            if (ok) value = std::move(items);
        } else if constexpr (IsOptional<T>::value) {
            bool present = false;
            Get(present);
            if (!ok) return;
            if (!present) {
                value.reset();
                return;
            }
            typename T::value_type item{};
            Get(item);
            if (ok) value = std::move(item);
        } else {
            T::Fields(value, *this);
            if constexpr (requires { value.Valid(); })
                if (ok && !value.Valid()) ok = false;
        }
    }
    void GetBlock(void* block, size_t count) {
        if (!ok || size - pos < count) {
            ok = false;
            return;
        }
        std::memcpy(block, data + pos, count);
        pos += count;
    }
    template <class T> void GetScalar(T& value) {
        if (!ok || size - pos < sizeof(T)) {
            ok = false;
            return;
        }
        std::memcpy(&value, data + pos, sizeof(T));
        pos += sizeof(T);
    }

    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool ok = true;
};

// The state struct as bytes, and back. ReadState leaves state as it was unless every byte fits.
template <class S> std::vector<uint8_t> WriteState(const S& state) {
    TStateWriter writer;
    writer(state);
    return writer.Take();
}
template <class S> bool ReadState(const std::vector<uint8_t>& bytes, S& state) {
    S loaded = state;
    TStateReader reader(bytes);
    reader(loaded);
    if (!reader.AtEnd()) return false;
    state = std::move(loaded);
    return true;
}
