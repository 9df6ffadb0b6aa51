// The suite's larger pictures: the card face background, the print templates of the card's
// front and back (clearly marked as specimens) and the configuration dialog's banner.
#pragma once

#include <QImage>

// 1 pixel = 0.1 mm, so the templates' pixel grid is the print geometry's grid.
constexpr int kTemplateWidth = 856;
constexpr int kTemplateHeight = 540;
constexpr int kBackgroundWidth = 684;
constexpr int kBackgroundHeight = 504;
constexpr int kBannerWidth = 616;
constexpr int kBannerHeight = 64;

QImage BackgroundPicture();
QImage FrontTemplatePicture();
QImage BackTemplatePicture();
QImage BannerPicture();
