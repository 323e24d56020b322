// A face that leaves routines out, for the test that the coverage check of
// zelkit.hpp fails on it: read by docs/face_covers.cmake, never compiled.
class Array : public detail::Owner<ZK_Array, ZK_Array_Destroy> {
    // ZK_Array_Insert(record_, 0, object) in a comment is no method.
    Array() : Owner(ZK_Array_Create(nullptr, nullptr)) {}
    int size() const { return ZK_Array_GetSize(record_); }
};
// No method: ZK_Array_GetSize: called above all the same.
// No method: ZK_Array_Gone: a routine that is not there.
// No method: ZK_Array_Find:
