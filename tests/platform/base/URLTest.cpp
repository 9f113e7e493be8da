#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSURLComponents.h"
#include "platform/base/NSURLQueryItem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unordered_set>

namespace {

Ref<NSURL> url(std::string_view text) { return NSURL::URLWithString(NSString::fromUTF8(text)); }

std::string resolved(std::string_view reference, const Ref<NSURL>& base)
{
    auto result = NSURL::URLWithString(NSString::fromUTF8(reference), base);
    return result ? dv::str(result->absoluteString()) : "(nil)";
}

} // namespace

TEST(URL, RejectsTextOutsideTheGrammar)
{
    for (const char* bad : {"", "http://a b/", "http://example.com/a b", "http://例子.com/", "http://a/%", "http://a/%4",
                            "http://a/%zz", "http://a/<x>", "http://a/\"q\"", "http://a/{x}", "http://a/a|b", "http://a/\\",
                            "1http://a/", "ht tp://a/", ":nope", "http://a:80x/", "http://a:99999/", "http://[::1/",
                            "http://[zz::1]/", "http://a/b#c#d", "http://a/b[1]", "http://a/?r=[2]", "http://a@b@c/", "foo bar",
                            "http://a/\x7f", "http://a/\t"})
        EXPECT_FALSE(url(bad)) << bad;
    EXPECT_FALSE(NSURL::URLWithString(Ref<NSString>()));
}

TEST(URL, AcceptsEveryFormOfTheGrammar)
{
    for (const char* good : {"http://a/", "http://a", "mailto:someone@example.com", "urn:isbn:0451450523", "file:///tmp/x",
                             "//host/path", "/absolute/path", "relative/path", "?query", "#fragment", "http://a/%E4%BD%A0",
                             "http://a:/", "http://[::1]:8080/", "http://[v1.fe]/", "http://u:p@h/", "a+b-c.d:x",
                             "http://a/b;p?q=1&r=%5B2%5D#f?/"})
        EXPECT_TRUE(url(good)) << good;
}

TEST(URL, ComponentsOfAnAbsoluteURL)
{
    auto u = url("HTTP://us%20er:pa%3Ass@Example.com:8092/DV/a%20b/c.tar.gz;v=1?x=1&y=%20#frag");
    ASSERT_TRUE(u);
    EXPECT_EQ(dv::str(u->scheme()), "HTTP");
    EXPECT_EQ(dv::str(u->user()), "us er");
    EXPECT_EQ(dv::str(u->password()), "pa:ss");
    EXPECT_EQ(dv::str(u->host()), "Example.com");
    ASSERT_TRUE(u->port());
    EXPECT_EQ(u->port()->integerValue(), 8092);
    EXPECT_EQ(dv::str(u->path()), "/DV/a b/c.tar.gz");
    EXPECT_EQ(dv::str(u->parameterString()), "v=1");
    EXPECT_EQ(dv::str(u->query()), "x=1&y=%20");
    EXPECT_EQ(dv::str(u->fragment()), "frag");
    EXPECT_EQ(dv::str(u->lastPathComponent()), "c.tar.gz");
    EXPECT_EQ(dv::str(u->pathExtension()), "gz");
    EXPECT_EQ(dv::str(u->resourceSpecifier()), "//us%20er:pa%3Ass@Example.com:8092/DV/a%20b/c.tar.gz;v=1?x=1&y=%20#frag");
    EXPECT_FALSE(u->baseURL());
    EXPECT_FALSE(u->isFileURL());
    EXPECT_FALSE(u->hasDirectoryPath());

    auto components = u->pathComponents();
    ASSERT_TRUE(components);
    ASSERT_EQ(components->count(), 4u);
    EXPECT_EQ(dv::str(components->objectAtIndex(0)), "/");
    EXPECT_EQ(dv::str(components->objectAtIndex(2)), "a b");
}

TEST(URL, AbsentComponentsAreNilAndPathsLoseTheirTrailingSlash)
{
    auto bare = url("http://example.com");
    ASSERT_TRUE(bare);
    EXPECT_EQ(dv::str(bare->path()), "");
    EXPECT_FALSE(bare->port());
    EXPECT_FALSE(bare->query());
    EXPECT_FALSE(bare->fragment());
    EXPECT_FALSE(bare->user());
    EXPECT_FALSE(bare->pathComponents());

    auto dir = url("http://example.com/a/b/?");
    EXPECT_EQ(dv::str(dir->path()), "/a/b");
    EXPECT_TRUE(dir->hasDirectoryPath());
    EXPECT_EQ(dv::str(dir->query()), "");
    EXPECT_EQ(dv::str(url("http://example.com/")->path()), "/");
    EXPECT_EQ(dv::str(url("http://example.com/")->lastPathComponent()), "/");
    EXPECT_FALSE(url("http://a:/")->port());

    auto v6 = url("http://[::1]:80/");
    EXPECT_EQ(dv::str(v6->host()), "::1");
    EXPECT_EQ(v6->port()->integerValue(), 80);

    // A path whose escapes do not decode to text has no decoded path.
    auto binary = url("http://a/%FF");
    ASSERT_TRUE(binary);
    EXPECT_FALSE(binary->path());
    EXPECT_EQ(dv::str(binary->absoluteString()), "http://a/%FF");
}

// Reference resolution examples of RFC 3986, section 5.4.
TEST(URL, ResolvesTheStandardNormalExamples)
{
    auto base = url("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> table[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
    };
    for (auto [reference, expected] : table)
        EXPECT_EQ(resolved(reference, base), expected) << reference;
}

TEST(URL, ResolvesTheStandardAbnormalExamples)
{
    auto base = url("http://a/b/c/d;p?q");
    const std::pair<const char*, const char*> table[] = {
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (auto [reference, expected] : table)
        EXPECT_EQ(resolved(reference, base), expected) << reference;
}

TEST(URL, RelativeURLKeepsItsBaseAndAnswersResolvedComponents)
{
    auto base = url("http://example.com:8092/DV/");
    auto u = NSURL::URLWithString("home/index.do?x=1"_ns, base);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->baseURL(), base);
    EXPECT_EQ(dv::str(u->relativeString()), "home/index.do?x=1");
    EXPECT_EQ(dv::str(u->absoluteString()), "http://example.com:8092/DV/home/index.do?x=1");
    EXPECT_EQ(dv::str(u->path()), "/DV/home/index.do");
    EXPECT_EQ(dv::str(u->relativePath()), "home/index.do");
    EXPECT_EQ(dv::str(u->host()), "example.com");
    EXPECT_EQ(dv::str(u->description()), "home/index.do?x=1 -- http://example.com:8092/DV/");
    EXPECT_EQ(dv::str(u->absoluteURL()->description()), "http://example.com:8092/DV/home/index.do?x=1");
    EXPECT_FALSE(u->absoluteURL()->baseURL());

    // Without a trailing slash the last base segment is replaced; an absolute reference drops the base.
    EXPECT_EQ(resolved("users", url("http://h/api")), "http://h/users");
    EXPECT_EQ(resolved("users", url("http://h")), "http://h/users");
    auto absolute = NSURL::URLWithString("https://other/x"_ns, base);
    EXPECT_FALSE(absolute->baseURL());
    // The base's own base takes part.
    auto nested = NSURL::URLWithString("c/"_ns, NSURL::URLWithString("b/"_ns, url("http://h/a/")));
    EXPECT_EQ(dv::str(nested->absoluteString()), "http://h/a/b/c/");
    EXPECT_FALSE(NSURL::URLWithString("a b"_ns, base));
}

TEST(URL, EqualityHashAndCopy)
{
    auto base = url("http://h/");
    auto a = NSURL::URLWithString("x"_ns, base);
    auto b = NSURL::URLWithString("x"_ns, url("http://h/"));
    auto absolute = url("http://h/x");
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_EQ(a->hash(), b->hash());
    // Same target, different text and base: not equal, as on the platform.
    EXPECT_FALSE(a->isEqual(absolute));
    EXPECT_FALSE(absolute->isEqual("http://h/x"_ns));
    EXPECT_TRUE(url("http://h/x")->isEqual(absolute));
    EXPECT_EQ(a->copy(), a);

    std::unordered_set<NSUInteger> hashes;
    for (const char* text : {"http://h/a", "http://h/b", "http://h/c"})
        hashes.insert(url(text)->hash());
    EXPECT_EQ(hashes.size(), 3u);
}

TEST(URL, PathOperationsKeepQueryAndEncodeComponents)
{
    auto u = url("http://h/a/b?q=1#f");
    EXPECT_EQ(dv::str(u->URLByAppendingPathComponent("c d/é;x?"_ns)->absoluteString()),
              "http://h/a/b/c%20d/%C3%A9%3Bx%3F?q=1#f");
    EXPECT_EQ(dv::str(url("http://h")->URLByAppendingPathComponent("x"_ns)->absoluteString()), "http://h/x");
    EXPECT_EQ(dv::str(url("http://h/dir/")->URLByAppendingPathComponent("x"_ns)->absoluteString()), "http://h/dir/x");
    EXPECT_EQ(dv::str(url("http://h/dir")->URLByAppendingPathComponent("x"_ns, true)->absoluteString()), "http://h/dir/x/");
    EXPECT_EQ(dv::str(url("http://h/a%25b")->URLByAppendingPathComponent("50%"_ns)->path()), "/a%b/50%");

    EXPECT_EQ(dv::str(u->URLByAppendingPathExtension("json"_ns)->absoluteString()), "http://h/a/b.json?q=1#f");
    EXPECT_EQ(dv::str(url("http://h/a/")->URLByAppendingPathExtension("d"_ns)->absoluteString()), "http://h/a.d/");
    EXPECT_EQ(dv::str(url("http://h/a/b.json")->URLByDeletingPathExtension()->absoluteString()), "http://h/a/b");
    EXPECT_EQ(dv::str(u->URLByDeletingLastPathComponent()->absoluteString()), "http://h/a/?q=1#f");
    EXPECT_EQ(dv::str(url("http://h/a/b/")->URLByDeletingLastPathComponent()->absoluteString()), "http://h/a/");
    EXPECT_EQ(dv::str(url("http://h/a/./b/../c")->standardizedURL()->absoluteString()), "http://h/a/c");

    // On a relative URL the operations apply to its own text and keep the base.
    auto relative = NSURL::URLWithString("v1"_ns, url("http://h/api/"));
    auto appended = relative->URLByAppendingPathComponent("users"_ns);
    EXPECT_EQ(dv::str(appended->relativeString()), "v1/users");
    EXPECT_EQ(dv::str(appended->absoluteString()), "http://h/api/v1/users");
    EXPECT_FALSE(u->URLByAppendingPathComponent(nil));
}

TEST(URL, FileURLsEncodeAndDecodeThePath)
{
    auto file = NSURL::fileURLWithPath("/tmp/a b/报告#1.txt"_ns, false);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isFileURL());
    EXPECT_EQ(dv::str(file->absoluteString()), "file:///tmp/a%20b/%E6%8A%A5%E5%91%8A%231.txt");
    EXPECT_EQ(dv::str(file->path()), "/tmp/a b/报告#1.txt");
    EXPECT_EQ(dv::str(file->lastPathComponent()), "报告#1.txt");
    EXPECT_FALSE(file->host());

    auto dir = NSURL::fileURLWithPath("/tmp/dir"_ns, true);
    EXPECT_EQ(dv::str(dir->absoluteString()), "file:///tmp/dir/");
    EXPECT_TRUE(dir->hasDirectoryPath());
    EXPECT_EQ(dv::str(dir->path()), "/tmp/dir");

    // Without the flag the file system decides.
    auto temp = std::filesystem::temp_directory_path();
    EXPECT_TRUE(NSURL::fileURLWithPath(NSString::fromUTF8(temp.string()))->hasDirectoryPath());
    auto relative = NSURL::fileURLWithPath("some/file"_ns, false);
    EXPECT_EQ(dv::str(relative->path()), std::filesystem::current_path().string() + "/some/file");
    EXPECT_FALSE(NSURL::fileURLWithPath(""_ns, false));
}

TEST(URLComponents, TakesAURLApartAndPutsItBackTogether)
{
    auto c = NSURLComponents::componentsWithString("https://u%40x:p@example.com:8443/a%20b/c?k=v%26w&flag&e=#top"_ns);
    ASSERT_TRUE(c);
    EXPECT_EQ(dv::str(c->scheme()), "https");
    EXPECT_EQ(dv::str(c->user()), "u@x");
    EXPECT_EQ(dv::str(c->percentEncodedUser()), "u%40x");
    EXPECT_EQ(dv::str(c->host()), "example.com");
    EXPECT_EQ(c->port()->integerValue(), 8443);
    EXPECT_EQ(dv::str(c->path()), "/a b/c");
    EXPECT_EQ(dv::str(c->percentEncodedPath()), "/a%20b/c");
    EXPECT_EQ(dv::str(c->query()), "k=v&w&flag&e=");
    EXPECT_EQ(dv::str(c->percentEncodedQuery()), "k=v%26w&flag&e=");
    EXPECT_EQ(dv::str(c->fragment()), "top");

    auto items = c->queryItems();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->count(), 3u);
    auto first = dv::as<NSURLQueryItem>(items->objectAtIndex(0));
    EXPECT_EQ(dv::str(first->name()), "k");
    EXPECT_EQ(dv::str(first->value()), "v&w");
    EXPECT_FALSE(dv::as<NSURLQueryItem>(items->objectAtIndex(1))->value());
    EXPECT_EQ(dv::str(dv::as<NSURLQueryItem>(items->objectAtIndex(2))->value()), "");

    EXPECT_EQ(dv::str(c->string()), "https://u%40x:p@example.com:8443/a%20b/c?k=v%26w&flag&e=#top");
    EXPECT_EQ(dv::str(c->URL()->absoluteString()), dv::str(c->string()));
    EXPECT_FALSE(NSURLComponents::componentsWithString("http://a b"_ns));
}

TEST(URLComponents, SettersEncodeWhatTheComponentCannotHold)
{
    auto c = NSURLComponents::components();
    c->setScheme("http"_ns);
    c->setHost("例子.cn"_ns);
    c->setPort(NSNumber::numberWithInt(8092));
    c->setPath("/DV/a b"_ns);
    c->setQueryItems(NSArray::of({NSURLQueryItem::queryItemWithName("q"_ns, "a+b=c&d 你"_ns),
                                  NSURLQueryItem::queryItemWithName("empty"_ns, nil)}));
    c->setFragment("x y"_ns);
    EXPECT_EQ(dv::str(c->string()), "http://%E4%BE%8B%E5%AD%90.cn:8092/DV/a%20b?q=a%2Bb%3Dc%26d%20%E4%BD%A0&empty#x%20y");
    auto u = c->URL();
    ASSERT_TRUE(u);
    auto back = NSURLComponents::componentsWithURL(u, true);
    auto item = dv::as<NSURLQueryItem>(back->queryItems()->objectAtIndex(0));
    EXPECT_EQ(dv::str(item->value()), "a+b=c&d 你");
    EXPECT_EQ(dv::str(back->host()), "例子.cn");

    c->setHost("::1"_ns);
    EXPECT_EQ(dv::str(c->percentEncodedHost()), "[::1]");
    EXPECT_EQ(dv::str(c->host()), "::1");
    c->setQueryItems(nil);
    EXPECT_FALSE(c->query());
    EXPECT_FALSE(c->queryItems());

    // A relative path after a host makes no URL.
    auto bad = NSURLComponents::components();
    bad->setHost("h"_ns);
    bad->setPath("rel"_ns);
    EXPECT_FALSE(bad->string());
    EXPECT_FALSE(bad->URL());
    auto badPort = NSURLComponents::componentsWithString("http://h/"_ns);
    badPort->setPort(NSNumber::numberWithInt(-1));
    EXPECT_FALSE(badPort->URL());
}

TEST(URLComponents, ResolvingAgainstTheBaseUsesTheAbsoluteString)
{
    auto u = NSURL::URLWithString("x?y=1"_ns, url("http://h/p/"));
    EXPECT_EQ(dv::str(NSURLComponents::componentsWithURL(u, true)->string()), "http://h/p/x?y=1");
    auto own = NSURLComponents::componentsWithURL(u, false);
    EXPECT_FALSE(own->host());
    EXPECT_EQ(dv::str(own->string()), "x?y=1");
    auto copy = dv::as<NSURLComponents>(own->copy());
    copy->setPath("z"_ns);
    EXPECT_EQ(dv::str(own->path()), "x");
}
