/*
 * Checks two functions on plain strings: one tells whether a location stands for a shared file,
 * the other extracts its decoded path.
 */
#include "core/router/shared_file_locations.h"

#include <gtest/gtest.h>

// A URI can be shared and still have no path, so the two results are stated separately.
struct SharedUriCase {
  const char* uri;
  bool shared;
  std::optional<const char*> path;
};

void PrintTo(const SharedUriCase& c, std::ostream* out) { *out << c.uri; }

class SharedFileLocations : public ::testing::TestWithParam<SharedUriCase> {};

TEST_P(SharedFileLocations, TellsSharedFilesAndTheirPaths) {
  const auto& c = GetParam();
  const QString uri = QString::fromUtf8(c.uri);
  EXPECT_EQ(isSharedFileUri(uri), c.shared);
  const auto path = filePathFromSharedUri(uri);
  // Stops the test on a mismatch, which makes it valid to dereference c.path below.
  ASSERT_EQ(path.has_value(), c.path.has_value());
  if (path) {
    EXPECT_EQ(*path, QString::fromUtf8(*c.path));
  }
}

// Percent-encoding is undone for bare paths as well as for URIs, and a content URI loses its
// scheme and host.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedFileLocations,
    ::testing::Values(SharedUriCase{"file:///C:/x.wav", true, "/C:/x.wav"},
                      SharedUriCase{"file:///home/ana/Talk%20one.m4a", true, "/home/ana/Talk one.m4a"},
                      SharedUriCase{"/lectures", false, std::nullopt},
                      SharedUriCase{"/private/var/Documents/Inbox/a%20b.wav", true,
                                    "/private/var/Documents/Inbox/a b.wav"},
                      SharedUriCase{"content://x/Documents/Inbox/a.wav", true, "/Documents/Inbox/a.wav"},
                      // Only in the query: shared, but no path.
                      SharedUriCase{"https://example.org/?p=/Documents/Inbox/a.wav", true, std::nullopt}));
