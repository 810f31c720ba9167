/*
 * Feeding Sha256 the input in pieces, one of them empty, must give the same hex digest as feeding
 * the whole input at once.
 */
#include "tools/sha256.h"

#include <gtest/gtest.h>

TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    Sha256 whole;
    whole.update("abc");
    EXPECT_EQ(sha256_hex(whole.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    Sha256 pieces;
    pieces.update("a");
    pieces.update("");
    pieces.update("bc");
    EXPECT_EQ(sha256_hex(pieces.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
