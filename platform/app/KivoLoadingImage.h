// The loading screen's picture, compiled into the program so that it shows even while no pack can
// be read (tools/assets/images/mkloadingimage writes KivoLoadingImage.cpp).
#pragma once

extern const unsigned char kKivoLoadingImage[];
extern const int kKivoLoadingImageSize;
