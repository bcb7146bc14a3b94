/*
 * Guards the drawn icons against unintended change. One test probes a few pixels to show that a
 * glyph does not paint its neighbour's picture as well; the other renders each listed glyph in
 * several variants, reduces the pixels to a short digest and compares it with a stored one. Both
 * go through glyphIcon, so they cover the drawing and the icon's pixmaps together. Order and pixel
 * format are part of the digest, and changing either makes the stored values useless.
 */
#include "widgets/kit/glyph_icons.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QImage>
#include <QPixmap>

namespace lumenfold {
namespace {

// Renders in opaque black at 24 by 24, so a pixel's alpha alone tells whether the glyph painted
// there. The probes below use coordinates in that 24-pixel grid.
QImage glyphImage(Glyph glyph) {
  return glyphIcon(glyph, Qt::black, 24)
      .pixmap(24, 24)
      .toImage()
      .convertToFormat(QImage::Format_ARGB32);
}

// Each glyph draws itself alone: a case that runs on into the next one
// paints both pictures in one.
TEST(GlyphIconsTest, TheDayViewGlyphDrawsNoPersonBesideIt) {
  // Row 10 is probed at columns 21 to 23, the last three of the 24. The day view leaves them
  // clear, so ink found there comes from another picture.
  const QImage day = glyphImage(Glyph::viewDay);
  // Right of the day's frame, where the add sign's arm reaches.
  for (int x = 21; x < 24; ++x) EXPECT_EQ(qAlpha(day.pixel(x, 10)), 0) << x;
  // The counter-check: the add sign does paint column 21 of that row. Without it the loop above
  // could pass merely because the probed spot is empty in both glyphs.
  EXPECT_GT(qAlpha(glyphImage(Glyph::personAdd).pixel(21, 10)), 0);
}

// One digest over a glyph's pixels at two sizes, in an opaque and a
// translucent colour, at both densities its icon carries.
QString glyphDigest(Glyph glyph) {
  // A single hash runs through all variants, so a change in one of them changes the result. The
  // loops give 2 sizes times 2 colours times 2 densities, which is 8 images per glyph, and their
  // nesting order fixes the order of the bytes.
  QCryptographicHash hash(QCryptographicHash::Sha1);
  for (int size : {14, 24}) {
    // The translucent colour has alpha 160 of 255. It reveals strokes that overlap, since painting
    // twice gives a denser spot there, while opaque black looks the same however often it is
    // painted.
    for (const QColor& color : {QColor(Qt::black), QColor(40, 120, 200, 160)}) {
      // The icon is built once per size and colour and then asked for both densities, so the
      // pixmaps compared are those that one icon carries.
      const QIcon icon = glyphIcon(glyph, color, size);
      for (qreal dpr : {1.0, 2.0}) {
        // At density 2 a 14-pixel icon should yield 28 device pixels and a 24-pixel one 48.
        // Converting to one fixed format keeps the hashed bytes independent of the format the
        // platform's pixmap happens to use.
        const QImage image = icon.pixmap(QSize(size, size), dpr)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Puts the width in front of the pixels, so that an image of another size cannot pass for
        // the same run of bytes. An icon that lacks its dense pixmap shows up here too, because
        // the image comes out smaller.
        hash.addData(QByteArray::number(image.width()));
        for (int y = 0; y < image.height(); ++y) {
          // Hashes row by row and only the visible pixels, 4 bytes each in this 32-bit format: a
          // row of 28 pixels adds 112 bytes. Padding at the end of a scan line has no defined
          // content and must stay out. The bytes of a pixel lie in the machine's own order, so
          // digests hold for one endianness.
          hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)),
                                      image.width() * 4));
        }
      }
    }
  }
  // Keeps 16 of SHA-1's 40 hex digits, which is 64 bits: short enough for a table and ample for
  // noticing a change. The digests stored below have this length and must match it.
  return QString::fromLatin1(hash.result().toHex().left(16));
}

struct GlyphPicture {
  Glyph glyph;
  // Comes from the same macro argument as the enum value, so the name in a failure message cannot
  // drift from the glyph that was drawn.
  const char* name;
  // Must be lower case, as toHex() writes it, because the comparison is exact.
  const char* digest;
};

// What each glyph looked like when drawn by hand, call by call; drawing
// them from data must not move a pixel.
#define PICTURE(glyph, digest) \
  { Glyph::glyph, #glyph, digest }
// The test below walks this table and not the enum, so a new glyph is compared only once it has a
// row here. The order of rows does not matter. After an intended change of a drawing, the actual
// value printed by the failing check is the new digest.
const GlyphPicture kPictures[] = {
    PICTURE(peopleOutlined, "a71b36d25048d308"),
    PICTURE(peopleFilled, "b659ddf5ca7d0cc5"),
    PICTURE(place, "4a8409599519a60d"),
    PICTURE(hourglassEmpty, "b5da9f736f4e37c7"),
    PICTURE(hourglassFull, "c87150c2433349d2"),
    PICTURE(calendar, "8c8bff01dd461712"),
    PICTURE(calendarOff, "f98b1dea5cb7043f"),
    PICTURE(close, "edf78608146471a6"),
    PICTURE(check, "d266141ccc0394f0"),
    PICTURE(plus, "150de86d439132f6"),
    PICTURE(turnRight, "7860b3b4d8ab9a91"),
    PICTURE(repeat, "a8c582b668c75624"),
    PICTURE(chevronLeft, "4c1d6f18c6fd6c83"),
    PICTURE(chevronRight, "402330c49fc8c529"),
    PICTURE(playCircleOutlined, "a2d502b63c0dacac"),
    PICTURE(playCircleFilled, "1e9513ba92e7224e"),
    PICTURE(editCalendarOutlined, "74789477dca68c22"),
    PICTURE(editCalendarFilled, "7836e26073804b39"),
    PICTURE(viewDay, "275acfd59380d275"),
    PICTURE(personAdd, "347efc8c31574647"),
    PICTURE(moreVert, "b2dd5e6c6bd698a5"),
    PICTURE(expandMore, "cc9a7cebd63a5f76"),
    PICTURE(rssFeed, "874503d5bd841796"),
    PICTURE(sellOutlined, "be24d7b04e72f2e9"),
    PICTURE(undo, "54b31149c0688c60"),
    PICTURE(redo, "f4bd7936af2ae55f"),
    PICTURE(checkCircleOutlined, "50a8d0c4ec56f961"),
    PICTURE(circleOutlined, "4a7d053783b83a1b"),
    PICTURE(event, "1f55da368bf49b47"),
    PICTURE(copyOutlined, "62ece67820fa4d72"),
    PICTURE(flagOutlined, "0ce672528c3e5c54"),
    PICTURE(linkOff, "bde04f215e575666"),
    PICTURE(calendarMonthOutlined, "2c74a1c190d9abaf"),
    PICTURE(eventBusyOutlined, "f82b070391c4d394"),
    PICTURE(mediation, "f2cecb86f86bf797"),
    PICTURE(layersClearOutlined, "de9baf0c6efe6b7c"),
    PICTURE(paletteOutlined, "5b075a31d42344ff"),
    PICTURE(labelOutlined, "38c354b7b92b11ea"),
    PICTURE(inventoryOutlined, "1e59ca7044d25f0e"),
    PICTURE(unarchiveOutlined, "6e0eafcb3c2bedb7"),
    PICTURE(deleteOutlined, "1e6c6b093adec556"),
    PICTURE(dragIndicator, "ea2caab88bfd77c1"),
    PICTURE(checkBoxChecked, "f47a10819afb235a"),
    PICTURE(checkBoxOutline, "b0b617da5a324244"),
    PICTURE(lockClosed, "f86e88d7aeedfed9"),
    PICTURE(lockOpen, "ede095b215ccf526"),
    PICTURE(unfoldMore, "94c91ec4a8a4e32f"),
    PICTURE(link, "cbe3cae7f68925be"),
    PICTURE(unfoldLess, "a22f078b76c8585d"),
    PICTURE(playlistAdd, "0e9d23a02a852b8b"),
    PICTURE(block, "31abfe90156b61ad"),
    PICTURE(layersOutlined, "b896655ba6da088f"),
    PICTURE(groupOutlined, "b22a0a1296f41d27"),
    PICTURE(visibilityOutlined, "ce6046fca820039a"),
    PICTURE(visibilityOffOutlined, "24097b7e0566a93f"),
    PICTURE(moveToInboxOutlined, "962d070f23845a86"),
    PICTURE(deselect, "cf57d348b54eb3fe"),
    PICTURE(fileDownloadOutlined, "2076eb9a312eae55"),
    PICTURE(rename, "fffa29d0d1f87278"),
    PICTURE(notesOutlined, "a59e77d0d56c5866"),
    PICTURE(addTask, "10cbdb1684691448"),
    PICTURE(boltOutlined, "cb5343c7ac4dde90"),
    PICTURE(verifiedOutlined, "f691c6cc0925239f"),
    PICTURE(accountTreeOutlined, "e0a120652cfeaa82"),
    PICTURE(inventoryFilled, "7e6c2885a4248826"),
    PICTURE(expandLess, "acf43afc085e6e49"),
    PICTURE(keyboardDoubleArrowUp, "5e15ea217173d6dd"),
    PICTURE(minimize, "9d1d0b00e5b6de6b"),
    PICTURE(dragHandle, "b56e33fe638f6140"),
    PICTURE(keyboardDoubleArrowLeft, "a3f8e577d37ed244"),
    PICTURE(keyboardDoubleArrowRight, "906d2301a740f9ab"),
    PICTURE(viewWeek, "7fb3dc001adffa2a"),
    PICTURE(bookmarkOutlined, "965967fee8c70aa1"),
    PICTURE(playArrow, "aed21f97107ec195"),
    PICTURE(pause, "adb697797ee183d1"),
    PICTURE(refresh, "f4b2470e320d893d"),
    PICTURE(removeCircle, "8df903edea770c9e"),
    PICTURE(addCircle, "d380793680e191ca"),
    PICTURE(checkCircle, "369c6b0d30c821da"),
    PICTURE(splitscreen, "6b27bc1219fa36a5"),
    PICTURE(timerOutlined, "eaa05a14bb03fffd"),
    PICTURE(search, "a892a261140719bb"),
    PICTURE(minus, "8bbfac67f057bd7b"),
    PICTURE(today, "a6780a300b0fbf99"),
    PICTURE(stopCircleOutlined, "5ec27fe2b44b4a88"),
    PICTURE(newLabel, "a836741f6c9487ad"),
    PICTURE(schedule, "0998ec9a988f1c95"),
    PICTURE(openInNew, "d5afe9a69f64a9f0"),
    PICTURE(editOutlined, "ed4cb550bc1d3640"),
    PICTURE(taskAlt, "7b0e3e60cdeb5e34"),
    PICTURE(output, "ea96d45af341d737"),
    PICTURE(notificationsOutlined, "6a3ef523261002fe"),
    PICTURE(history, "d772ec90679a3f21"),
    PICTURE(arrowUpward, "c76f132161ad0c94"),
    PICTURE(arrowDownward, "c0550d74dd2d4c76"),
    PICTURE(copyAllOutlined, "69db46461a44bc14"),
    PICTURE(route, "7a8c58f66919c484"),
    PICTURE(flagCircleOutlined, "ede0f5e44cae3684"),
    PICTURE(person, "48b768b3bc9b7155"),
    PICTURE(cloudOutlined, "856f8659303f0a4e"),
    PICTURE(menuBook, "34b6c3cccaa16f69"),
    PICTURE(infoOutlined, "93eae6bcf6cdc1f1"),
    PICTURE(arrowBack, "bcbe46a46d886d16"),
    PICTURE(mailOutlined, "2db05b3f394c0d54"),
    PICTURE(brightnessAuto, "a6f69e3eeb3069ea"),
    PICTURE(darkMode, "db74c45ec96dbb94"),
    PICTURE(lightMode, "d39b088fada587a2"),
    PICTURE(systemUpdate, "e359b44fc1406b9b"),
    PICTURE(fileUploadOutlined, "d4f8f91bd0c51800"),
    PICTURE(playlist, "34fc3522fdad6ba2"),
    PICTURE(dateRange, "13f40229ab6410ba"),
    PICTURE(notificationsActive, "e0ef5408a9509f86"),
    PICTURE(accountTreeFilled, "5290e14e056d1462"),
    PICTURE(menuBookFilled, "872e82cb45d254ff"),
    PICTURE(donutLarge, "4185f4887ea87d84"),
    PICTURE(centerFocusStrong, "68cfec7a857501f5"),
    PICTURE(centerFocusWeak, "1e16eb3e15146e6b"),
    PICTURE(keyboardReturn, "b34ff8a2e058fedc"),
    PICTURE(filterList, "bf1ca977dd64b5c8"),
    PICTURE(viewDayFilled, "5031870c6c07e52c"),
    PICTURE(inboxOutlined, "ad83a955f8573914"),
    PICTURE(inboxFilled, "cbe74c9fd7f10d5b"),
    PICTURE(calendarViewDay, "da172f0b008e07f8"),
    PICTURE(calendarViewWeek, "dc18f5b5581ef7b7"),
    PICTURE(linearScale, "dff694c70b963430"),
    PICTURE(tune, "cce1cfe1200a3069"),
    PICTURE(eventNote, "40df034469d2f4bf"),
    PICTURE(rocketLaunch, "825bf425a4b36741"),
    PICTURE(fileOpen, "b6a78857d26f201c"),
    PICTURE(warning, "300944b7dce8ba78"),
    PICTURE(personRemove, "aa0d8b3a9c925370"),
    PICTURE(campaignOutlined, "9df1f42c234eb5aa"),
    PICTURE(cloudOff, "cfda313a8822a4d7"),
    PICTURE(cloudDone, "f5018e6a55497071"),
    PICTURE(sync, "e91a0edc681c0ef3"),
    PICTURE(cloudSync, "5a189a737294b6d2"),
};
#undef PICTURE

TEST(GlyphIconsTest, EveryGlyphKeepsItsPixels) {
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names all the
  // glyphs that changed.
  for (const GlyphPicture& picture : kPictures) {
    EXPECT_EQ(glyphDigest(picture.glyph), QLatin1String(picture.digest)) << picture.name;
  }
}

}  // namespace
}  // namespace lumenfold
