/*
 * Keeps a growable byte buffer in anonymous private memory mappings. The first growth maps at
 * least 64 KiB, and later growths double the capacity with mremap, which may move the mapping to a
 * new address. room() calls grow() only when the free space is too small; append() copies into
 * that room and advances size_; release() unmaps. A move hands the mapping over and leaves the
 * source empty, so only one object ever unmaps it.
 */
#include "platform/PageBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace tolvex {
namespace {

constexpr std::size_t kFirstMapping = 64 * 1024;

std::size_t pageRounded(std::size_t n) {
    constexpr std::size_t kPage = 4096;
    return (n + kPage - 1) / kPage * kPage;
}

} // namespace

PageBuffer::~PageBuffer() {
    release();
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void PageBuffer::append(std::string_view bytes) {
    char* at = room(bytes.size());
    std::memcpy(at, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void PageBuffer::release() {
    if (data_)
        ::munmap(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

void PageBuffer::grow(std::size_t n) {
    if (n > SIZE_MAX / 2 - size_)
        throw std::bad_alloc();
    // Example: with capacity 64 KiB, size 60 KiB and n 10 KiB, doubling gives 128 KiB, which
    // covers the 70 KiB needed, so 128 KiB is mapped; a 200 KiB request on an empty buffer maps
    // 200 KiB rounded up to whole pages.
    std::size_t wanted = capacity_ ? capacity_ * 2 : kFirstMapping;
    if (wanted < size_ + n)
        wanted = size_ + n;
    wanted = pageRounded(wanted);
    void* mapped =
        data_ ? ::mremap(data_, capacity_, wanted, MREMAP_MAYMOVE)
              : ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    data_ = static_cast<char*>(mapped);
    capacity_ = wanted;
}

} // namespace tolvex
