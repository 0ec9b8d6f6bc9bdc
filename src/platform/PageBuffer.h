#pragma once

#include <cstddef>
#include <string_view>

namespace tolvex {

// Bytes that grow in place: the pages are remapped as the size grows, never copied, so a long
// text is not held twice while it grows and only the pages written are resident.
class PageBuffer {
public:
    PageBuffer() = default;
    ~PageBuffer();
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    // Where the next bytes go, with room for at least n of them. Throws std::bad_alloc.
    char* room(std::size_t n) {
        if (capacity_ - size_ < n)
            grow(n);
        return data_ + size_;
    }
    // The bytes written at room() up to end become part of the buffer.
    void commitTo(const char* end) { size_ = static_cast<std::size_t>(end - data_); }

    void append(std::string_view bytes);

    std::string_view view() const { return {data_, size_}; }
    std::size_t size() const { return size_; }

    // Gives the pages back.
    void release();

private:
    void grow(std::size_t n);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace tolvex
