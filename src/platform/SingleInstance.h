#pragma once

#include <string>

namespace tolvex {

// A lock held for the life of the object: the first copy of the program acquires it, a
// second copy of the same user does not. The lock dies with its process, crash included. It
// lives in a folder only this user can write, so another user cannot hold it.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False only when another copy holds the lock.
    bool acquire(const std::string& name);

private:
    int fd_ = -1;
};

} // namespace tolvex
