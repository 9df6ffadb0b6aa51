/* A reader library built without SDT_ReadBaseMsg (and without the photo decoder's GetBmp):
   every other function of the reader's C interface, answering as an attached reader with a
   card on it. The station must name the missing function and keep running. */
int SDT_OpenPort(int port) { (void)port; return 0x90; }
int SDT_ClosePort(int port) { (void)port; return 0x90; }
int SDT_GetSAMID(int port, unsigned char* samId, int ifOpen) { (void)port; (void)samId; (void)ifOpen; return 0x90; }
int SDT_StartFindIDCard(int port, unsigned char* info, int ifOpen) { (void)port; (void)info; (void)ifOpen; return 0x9F; }
int SDT_SelectIDCard(int port, unsigned char* info, int ifOpen) { (void)port; (void)info; (void)ifOpen; return 0x90; }
int SDT_GetCOMBaud(int comPort, unsigned int* baud) { (void)comPort; *baud = 115200; return 0x90; }
int SDT_SetCOMBaud(int comPort, unsigned int currentBaud, unsigned int newBaud)
{
    (void)comPort; (void)currentBaud; (void)newBaud;
    return 0x90;
}
