// pelamira-raw: reads camera raw files for Pelamira in a process of its own (see
// formats/raw_helper.h). It takes its requests on its standard input and answers on its standard
// output; it is started by the program, not by hand.
#include "formats/raw_helper.h"

int main()
{
    return pelamira::serveRawRequests(0, 1);
}
