// The page's first script. index.html already holds the start screen; this
// waits until it is on the screen and only then loads the entry (React and
// the program), so the window's first picture waits for neither loading nor
// evaluating that script. The start screen's rules come with this script's
// stylesheet, which index.html links.
import { whenDrawn } from './frame/whenDrawn';
import './ui/theme.css';
import './frame/root.css';
import './ui/LoadingScreen.css';

whenDrawn(document.getElementById('root') ?? document.body, () => void import('./main'));
