// Where the record loader leaves the stream when a leader or directory item
// fails: right behind the character that failed it (a field terminator cut
// the item short, the leader's identifier or a size is wrong) and not at the
// end of the file unless the file ended there; a directory whose tags do not
// match the DDR leaves its terminator unread (the field area fetched with
// the directory goes back too). The subfield reader tells the end of the
// file from a failure by this.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddfbuild.h"
#include "dr_fixtures.h"
#include "f123.h"

namespace {

const std::vector<drfx::FieldDesc> kDescs = {
    {"0001", "0100", "", "", {}},
    {"T1AA", "1600", "", "(A)", {}},
};

TEST(RecordLoaderStream, FailedItemsLeaveTheStreamBehindTheFailingCharacter)
{
    const std::string good =
        ddfb::record(ddfb::dr_leader('D'), {ddfb::dr_0001(1), ddfb::Field{"T1AA", ddfb::fld({"x"})}});
    const long base = std::stol(good.substr(12, 5));
    const std::string filler(40, 'X');

    std::string bad_id = good;
    bad_id[6] = 'X';
    std::string ft_in_tag = good;
    ft_in_tag[25] = '\x1e'; // second character of the first directory tag
    std::string unknown_tag = good;
    unknown_tag.replace(good.find("T1AA", 24), 4, "T9ZZ");

    struct Case {
        const char *name;
        std::string tail; // bytes after one good record
        long consumed;    // bytes of the tail the failed load takes
        bool eof;
    };
    const Case cases[] = {
        {"terminator alone at the end", "\x1e", 1, false},
        {"terminator in the record length", "00\x1e" + filler, 3, false},
        {"record length cut by the end of the file", "001", 3, true},
        {"leader cut by the end of the file", good.substr(0, 20), 20, true},
        {"wrong leader identifier", bad_id + filler, 7, false},
        {"terminator inside a directory tag", ft_in_tag + filler, 26, false},
        {"directory cut by the end of the file", good.substr(0, 30), 30, true},
        {"directory tag not in the DDR", unknown_tag + filler, base - 1, false},
        // The directory is whole, the file ends within the field area: the
        // area is read as far as the file goes.
        {"field area cut by the end of the file", good.substr(0, good.size() - 2),
         static_cast<long>(good.size()) - 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        drfx::HandFile h("ldblock.ddf", good + c.tail, kDescs, '2');
        ASSERT_TRUE(get123level(h.fp));
        ASSERT_EQ(ld123rec(), 1);
        ASSERT_TRUE(get123level(h.fp));
        EXPECT_EQ(ld123rec(), 0);
        EXPECT_EQ(std::ftell(h.fp), 24 + static_cast<long>(good.size()) + c.consumed);
        EXPECT_EQ(std::feof(h.fp) != 0, c.eof);
        EXPECT_EQ(h.close(), 1);
    }
}

} // namespace
