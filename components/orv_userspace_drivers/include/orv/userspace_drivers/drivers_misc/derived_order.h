#pragma once

namespace Orv::Drivers::Misc {

// Gives an entry class >, <= and >= from its own operator<, so that every
// ordered entry derives them alike: a > b is b < a, a <= b is not a > b,
// a >= b is not a < b. Derive as `public DerivedOrder<MyEntry>`.
template <typename Entry> class DerivedOrder {
public:
    friend bool operator>(const Entry& left, const Entry& right) { return right < left; }
    friend bool operator<=(const Entry& left, const Entry& right) { return !(right < left); }
    friend bool operator>=(const Entry& left, const Entry& right) { return !(left < right); }

protected:
    DerivedOrder() = default;
};

}  // namespace Orv::Drivers::Misc
