// Binds the reader interface table to the linked reader and decoder libraries.
#include "linked_reader.h"

const ReaderInterface& LinkedReaderInterface()
{
    static const ReaderInterface reader{
        SDT_OpenPort,    SDT_ClosePort,  SDT_GetSAMID,   SDT_StartFindIDCard, SDT_SelectIDCard,
        SDT_ReadBaseMsg, SDT_GetCOMBaud, SDT_SetCOMBaud, GetBmp,
    };
    return reader;
}
