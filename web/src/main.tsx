import { startPage } from "./boot/start_page";

startPage();
