// One function in the section the audio code's functions go to, one in the ordinary text.
__attribute__ ((noinline, section (".text.hot.orvo_audio"))) int hot (int x) { return x * 3 + 1; }
__attribute__ ((noinline)) int cold (int x) { return x * 5 + 2; }

int main (int argc, char**)
{
    return hot (argc) + cold (argc) == 0 ? 1 : 0;
}
