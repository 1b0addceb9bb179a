/* A test tool: the SHA-256 of the RGB bytes of one region of each picture given (PNG, or binary
 * PPM), one line each, as the headless host's --digest gives whole frames'. */
#include <openssl/evp.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Loads each picture as packed RGB, three bytes a pixel without row padding, and hashes only the
   region's rows, top to bottom, with a fresh SHA-256 per picture. Both readers return a buffer
   that main frees, or NULL. The first picture that cannot be read or does not contain the region
   ends the run with 1, after the digests of those before it. */
static unsigned char* read_ppm(const char* path, int* width, int* height) {
  FILE* file = fopen(path, "rb");
  int maximum = 0;
  unsigned char* pixels = NULL;
  /* The fgetc takes the one whitespace byte after 255, which fscanf leaves unread; without it
     every pixel byte would be off by one. */
  if (file != NULL && fscanf(file, "P6 %d %d %d", width, height, &maximum) == 3 && maximum == 255 &&
      fgetc(file) != EOF) {
    const size_t bytes = (size_t)*width * *height * 3;
    pixels = malloc(bytes);
    if (pixels != NULL && fread(pixels, 1, bytes, file) != bytes) {
      free(pixels);
      pixels = NULL;
    }
  }
  if (file != NULL) fclose(file);
  return pixels;
}

static unsigned char* read_png(const char* path, int* width, int* height) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return NULL;
  /* The format is set between the two libpng calls: the first fills in the size, and
     PNG_IMAGE_SIZE and the second go by the format chosen here. */
  image.format = PNG_FORMAT_RGB;
  unsigned char* pixels = malloc(PNG_IMAGE_SIZE(image));
  if (pixels == NULL || !png_image_finish_read(&image, NULL, pixels, 0, NULL)) {
    free(pixels);
    return NULL;
  }
  *width = (int)image.width;
  *height = (int)image.height;
  return pixels;
}

int main(int argc, char** argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: %s X Y WIDTH HEIGHT PICTURE...\n", argv[0]);
    return 2;
  }
  const int x = atoi(argv[1]), y = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
  for (int i = 5; i < argc; ++i) {
    int width = 0, height = 0;
    const size_t length = strlen(argv[i]);
    unsigned char* pixels = length > 4 && strcmp(argv[i] + length - 4, ".png") == 0
                                ? read_png(argv[i], &width, &height)
                                : read_ppm(argv[i], &width, &height);
    if (pixels == NULL || x < 0 || y < 0 || x + w > width || y + h > height) {
      fprintf(stderr, "%s: cannot read the region of %s\n", argv[0], argv[i]);
      return 1;
    }
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), NULL);
    for (int row = y; row < y + h; ++row) {
      /* Adding the region row by row gives the same digest as a picture cropped to it. With width
         320, x 10 and row 2, the bytes start at (640 + 10) * 3 = 1950. */
      EVP_DigestUpdate(context, pixels + ((size_t)row * width + x) * 3, (size_t)w * 3);
    }
    unsigned char digest[32];
    EVP_DigestFinal_ex(context, digest, NULL);
    EVP_MD_CTX_free(context);
    for (int b = 0; b < 32; ++b) printf("%02x", digest[b]);
    printf("\n");
    free(pixels);
  }
  return 0;
}
