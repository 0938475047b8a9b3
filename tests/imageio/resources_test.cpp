// The resource table, global blocks and the stream over them, as the loader uses them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

namespace {

TEST(Resources, NamesAndTypesMatchWithoutRegardToCase) {
  // The type is part of the lookup key, so a name stored under one type is not found under
  // another. Near misses one letter short or long must fail too, which rules out prefix matching.
  struct Case {
    LPCWSTR name;
    LPCWSTR type;
    bool found;
  } cases[] = {
      // clang-format off
      {L"PICTURE", L"BINARYDATA", true},  {L"picture", L"binarydata", true},
      {L"Alpha_Pic", L"BinaryData", true}, {L"DIB", RT_BITMAP, true},
      {L"dib", L"BINARYDATA", false},      {L"PICTURE", RT_BITMAP, false},
      {L"PICTUR", L"BINARYDATA", false},   {L"PICTURES", L"BINARYDATA", false},
      {L"#2", L"BINARYDATA", false},       {MAKEINTRESOURCEW(2), RT_BITMAP, false},
      // clang-format on
  };
  for (const Case& c : cases) {
    HRSRC found = FindResourceW(nullptr, c.name, c.type);
    // A name made by MAKEINTRESOURCEW is a small integer in a pointer's place, so printing it as
    // text would read from address 2; a plain "#" is printed instead.
    EXPECT_EQ(found != nullptr, c.found) << (IS_INTRESOURCE(c.name) ? L"#" : c.name);
  }
}

TEST(Resources, BytesAreTheFileAndABitmapLosesItsFileHeader) {
  HRSRC png = FindResourceW(nullptr, L"PICTURE", L"BINARYDATA");
  ASSERT_NE(png, nullptr);
  const unsigned char* bytes =
      static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, png)));
  ASSERT_NE(bytes, nullptr);
  // The hex escape ends at P, which is no hex digit, so the literal gives exactly the four bytes
  // compared.
  EXPECT_EQ(std::memcmp(bytes, "\x89PNG", 4), 0);
  EXPECT_EQ(SizeofResource(nullptr, png), 78u);

  HRSRC dib = FindResourceW(nullptr, L"DIB", RT_BITMAP);
  ASSERT_NE(dib, nullptr);
  const unsigned char* header =
      static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, dib)));
  EXPECT_EQ(header[0], 40);  // the info header comes first, as resource compilers store it
  // The 14 bytes dropped are the BITMAPFILEHEADER: 70 - 14 = 56, of which the info header takes
  // the first 40.
  EXPECT_EQ(SizeofResource(nullptr, dib), 70u - 14u);
}

TEST(GlobalMemory, StreamReadsSeeksAndFreesItsBlock) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, 10);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 10u);
  std::memcpy(GlobalLock(block), "0123456789", 10);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, so the test never calls GlobalFree itself.
  ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
  char buffer[16] = {};
  ULONG got = 0;
  EXPECT_EQ(stream->Read(buffer, 4, &got), S_OK);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::memcmp(buffer, "0123", 4), 0);
  LARGE_INTEGER move;
  // Two bytes back from the end of ten gives position 8, leaving only "89" for the 16-byte read
  // below.
  move.QuadPart = -2;
  ULARGE_INTEGER at;
  EXPECT_EQ(stream->Seek(move, STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 8u);
  EXPECT_EQ(stream->Read(buffer, 16, &got), S_FALSE);  // short read at the end
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::memcmp(buffer, "89", 2), 0);
  // A stream over a caller's block cannot grow it.
  EXPECT_NE(stream->Write("abc", 3, &got), S_OK);
  // The count goes from 1 to 2 here, so the first Release must leave the stream alive.
  stream->AddRef();
  EXPECT_EQ(stream->Release(), 1u);
  EXPECT_EQ(stream->Release(), 0u);  // frees the block with it
}

TEST(GlobalMemory, AStreamOfItsOwnGrows) {
  IStream* stream = nullptr;
  // With a null handle the stream allocates its own block, which can grow as writes pass its end.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ULONG wrote = 0;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(stream->Write("abcd", 4, &wrote), S_OK);
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER end;
  // A zero move from the end reports the size: 1000 writes of 4 bytes make 4000.
  stream->Seek(zero, STREAM_SEEK_END, &end);
  EXPECT_EQ(end.QuadPart, 4000u);
  // Without this rewind the read would start at the end and get nothing.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  char four[4];
  ULONG got = 0;
  stream->Read(four, 4, &got);
  EXPECT_EQ(std::memcmp(four, "abcd", 4), 0);
  stream->Release();
}

}  // namespace
