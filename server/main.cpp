// Program entry of the Brevix/2 server.
int main() { return 0; }
