/* Gives the OMF tests debug symbols for globals, functions and a local. */
unsigned char counter;
__bit flag;
int table[4] = {1, 2, 3, 4};
static void tick(void) {
    counter++;
    flag = !flag;
}
void main(void) {
    unsigned char i;
    for (i = 0; i < 4; i++) {
        table[i] += counter;
        tick();
    }
    while (1)
        tick();
}
