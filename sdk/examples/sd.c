/* sd: reads block 1 of the SD card and shows its first 16 bytes, as text and in hexadecimal.
 * The card speaks SPI through one port: each byte written to sd_spi_data goes to the card, each
 * read takes the next byte of its answer (0xFF while it has none). Commands are six bytes:
 * 0x40 + index, a 32-bit argument, a CRC byte. Blocks are addressed by byte. */
#include <velk_text.h>

#define BLOCK 1
uint8_t block[512]; /* the block read; the tests read it */

/* Sends a command and returns the card's first answer byte (R1), 0xFF if none comes. */
static uint8_t command(uint8_t index, uint32_t argument, uint8_t crc) {
    uint8_t i, answer;
    sd_spi_data = 0x40 | index;
    for (i = 0; i < 4; ++i) {
        sd_spi_data = (uint8_t)(argument >> 24);
        argument <<= 8;
    }
    sd_spi_data = crc; /* checked only for CMD0, before SPI mode is on */
    for (i = 0; i < 16; ++i) {
        answer = sd_spi_data;
        if (answer != 0xFF) return answer;
    }
    return 0xFF;
}

/* Wakes the card (80 clocks), puts it into SPI mode (CMD0) and initialises it (CMD55, then
 * ACMD41, until it leaves the idle state), then reads the block (CMD17). */
static uint8_t read_block(void) {
    uint8_t i;
    uint16_t n;
    for (i = 0; i < 10; ++i) sd_spi_data = 0xFF;
    if (command(0, 0, 0x95) != 0x01) return 0;
    do {
        command(55, 0, 0x01);
    } while (command(41, 0, 0x01) == 0x01);
    if (command(17, (uint32_t)BLOCK * 512, 0x01) != 0) return 0;
    for (n = 0; n < 0x2000 && sd_spi_data != 0xFE; ++n) { /* the data token */
    }
    for (n = 0; n < 512; ++n) block[n] = sd_spi_data;
    i = sd_spi_data; /* the block's CRC, not checked */
    i = sd_spi_data;
    return 1;
}

void main(void) {
    static const char hex[] = "0123456789ABCDEF";
    char line[3 * 8 + 1];
    uint8_t i, row;
    velk_text_init(0x026, 0xEEE);
    if (!read_block()) {
        velk_text_at(0, 0, "The SD card did not answer.");
        return;
    }
    velk_text_at(0, 0, "SD card, block 1:");
    for (i = 0; i < 16; ++i) line[i] = block[i] >= 0x20 && block[i] < 0x7F ? block[i] : '.';
    line[16] = 0;
    velk_text_at(0, 2, line);
    for (row = 0; row < 2; ++row) {
        for (i = 0; i < 8; ++i) {
            line[3 * i] = hex[block[8 * row + i] >> 4];
            line[3 * i + 1] = hex[block[8 * row + i] & 15];
            line[3 * i + 2] = ' ';
        }
        line[3 * 8 - 1] = 0;
        velk_text_at(0, 4 + row, line);
    }
}
